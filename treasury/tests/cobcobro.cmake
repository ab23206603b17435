# The treasury movement window, its editors and the movements built from due dates; the picture
# needs the demo company's generator.
velmora_test(treasury_cobcobro_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CobCobroTest.cpp
  DEPS velmora_treasury_cobcobro_ui velmora_treasury_cobro_ui velmora_core_testing velmora_demo Qt6::Test)
