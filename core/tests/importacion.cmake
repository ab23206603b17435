# Spreadsheet import: reading workbooks, the run against customers and creditors, the window.
pkg_check_modules(IMPORT_TEST_XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
velmora_test(core_hoja_tests NO_DATABASE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HojaCalculoTest.cpp
  DEPS velmora_core PkgConfig::IMPORT_TEST_XLSXWRITER PkgConfig::IMPORT_LIBZIP)
velmora_test(core_importacion_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImportarDatosTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ImportarVentanaTest.cpp
  DEPS velmora_core velmora_core_testing velmora_core_ui Qt6::Test PkgConfig::IMPORT_TEST_XLSXWRITER PkgConfig::IMPORT_LIBZIP)
