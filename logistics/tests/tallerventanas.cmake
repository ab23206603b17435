# The workshop windows; the picture needs the demo company's generator.
velmora_test(logistics_taller_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasTallerTest.cpp
  DEPS velmora_logistics_ui velmora_core_testing velmora_demo Qt6::Test)
