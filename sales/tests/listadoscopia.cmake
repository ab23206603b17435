# Invoice listings (rows, totals and the printed PDF read back) and invoice copies.
velmora_test(sales_listados_copia_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ListadosCopiaTest.cpp ${CMAKE_SOURCE_DIR}/output/tests/ReportTestData.cpp
  DEPS velmora_sales velmora_output velmora_core_testing)

# The listings window and the copy dialog; the picture of the listings window needs the demo
# company's generator.
velmora_test(sales_listados_copia_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ListadosCopiaVentanasTest.cpp ${CMAKE_SOURCE_DIR}/output/tests/ReportTestData.cpp
  DEPS velmora_sales_ui velmora_core_testing velmora_demo Qt6::Test)
