# The note windows; the picture needs the demo company's generator.
velmora_test(logistics_albaran_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanaAlbaranLogisticaTest.cpp
  DEPS velmora_logistics_ui velmora_core_testing velmora_demo Qt6::Test)
