list(APPEND MASTERDATA_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasClientes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanasClientesDialogos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AyudasFichas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FichaTercero.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DialogosTerceros.cpp)
# The customer window embeds the documents frame; linked once the library exists.
cmake_language(DEFER CALL target_link_libraries velmora_masterdata_ui PUBLIC velmora_output_ui)
