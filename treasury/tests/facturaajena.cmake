# The received invoice window and its line dialog; the picture needs the demo company's generator.
velmora_test(treasury_facturaajena_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturaAjenaTest.cpp
  DEPS velmora_treasury_facturaajena_ui velmora_core_testing velmora_demo Qt6::Test)
