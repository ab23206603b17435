velmora_test(logistics_articulos_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArticulosTest.cpp
  DEPS velmora_logistics velmora_core_testing)
# The windows; the screenshot needs the demo company's generator.
velmora_test(logistics_articulos_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasArticulosTest.cpp
  DEPS velmora_logistics_articulos_ui velmora_core_testing velmora_demo Qt6::Test)
