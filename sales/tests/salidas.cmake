# The invoice search, the list's rows and the files of one invoice, read back.
pkg_check_modules(SALES_TEST_LIBZIP REQUIRED IMPORTED_TARGET libzip)
velmora_test(sales_facturas_salidas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SalidasFacturaTest.cpp ${CMAKE_SOURCE_DIR}/output/tests/ReportTestData.cpp
    ${CMAKE_SOURCE_DIR}/output/tests/MailTestServers.cpp
  DEPS velmora_sales velmora_output velmora_core_testing PkgConfig::SALES_TEST_LIBZIP)

# The invoice list window, the search dialog and the invoice options; the picture of the list
# needs the demo company's generator.
velmora_test(sales_facturas_lista_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturasListaTest.cpp ${CMAKE_SOURCE_DIR}/output/tests/MailTestServers.cpp
    ${CMAKE_SOURCE_DIR}/output/tests/ReportTestData.cpp
  DEPS velmora_sales_ui velmora_core_testing velmora_demo Qt6::Test)
