# The invoice search, the list's rows and the files of one invoice, read back.
pkg_check_modules(SALES_TEST_LIBZIP REQUIRED IMPORTED_TARGET libzip)
velmora_test(sales_facturas_salidas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SalidasFacturaTest.cpp ${CMAKE_SOURCE_DIR}/output/tests/ReportTestData.cpp
  DEPS velmora_sales velmora_output velmora_core_testing PkgConfig::SALES_TEST_LIBZIP)
