# Spreadsheet import of customers and creditors: the workbook readers (.xls through FreeXL,
# .xlsx and .ods unzipped with libzip and read with the hardened XML reader) and the run.
pkg_check_modules(FREEXL REQUIRED IMPORTED_TARGET freexl)
pkg_check_modules(IMPORT_LIBZIP REQUIRED IMPORTED_TARGET libzip)
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/HojaCalculo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportarDatos.cpp)
list(APPEND FOLDER_DEPS velmora_xml PkgConfig::FREEXL PkgConfig::IMPORT_LIBZIP)
