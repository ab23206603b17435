# The invoice window and its line dialog; the picture needs the demo company's generator.
velmora_test(sales_factura_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanaFacturaTest.cpp
  DEPS velmora_sales_ui velmora_core_testing velmora_demo Qt6::Test)
