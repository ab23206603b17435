# Management dashboard and the per-user and per-branch analytics windows (Qt Charts).
find_package(Qt6 REQUIRED COMPONENTS Charts Svg Concurrent)
target_sources(velmora_output_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/UtilGrafica.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnalVentana.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnalVentanas.cpp)
target_link_libraries(velmora_output_ui PUBLIC Qt6::Charts Qt6::Svg Qt6::Concurrent)
