# The accounting export's spreadsheets written from a real database and read back (libzip).
pkg_check_modules(SALES_EXPORT_TEST_LIBZIP REQUIRED IMPORTED_TARGET libzip)
velmora_test(sales_exportacion_contable_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExportacionContableTest.cpp
  DEPS velmora_sales velmora_core_testing PkgConfig::SALES_EXPORT_TEST_LIBZIP)
# The export dialog driven with QTest; its picture.
velmora_test(sales_exportacion_contable_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExportacionContableVentanaTest.cpp
  DEPS velmora_sales_ui velmora_core_testing Qt6::Test)
