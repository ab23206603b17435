# Workshop windows: goods-received notes and vehicle repairs (lists, record windows, lines).
list(APPEND LOGISTICS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PanelLineasTaller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanasAlbEntrada.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanasReparaciones.cpp)
cmake_language(DEFER CALL target_link_libraries velmora_logistics_ui PUBLIC velmora_treasury_ui)
