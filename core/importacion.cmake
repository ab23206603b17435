# Spreadsheet import of customers and creditors: the workbook readers (.xls through FreeXL,
# .xlsx and .ods unzipped with libzip and read with the hardened XML reader) and the run.
pkg_check_modules(FREEXL REQUIRED IMPORTED_TARGET freexl)
pkg_check_modules(IMPORT_LIBZIP REQUIRED IMPORTED_TARGET libzip)
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/HojaCalculo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImportarDatos.cpp)
list(APPEND FOLDER_DEPS velmora_xml PkgConfig::IMPORT_LIBZIP)
# .xls workbooks are read by a helper process beside the accounting library (lib/velmora), so a
# file that breaks FreeXL ends the helper and never the program.
add_executable(velmora-lee-xls ${CMAKE_CURRENT_LIST_DIR}/lectorxls/main.cpp ${CMAKE_CURRENT_LIST_DIR}/lectorxls/LeeXls.cpp)
target_include_directories(velmora-lee-xls PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(velmora-lee-xls PRIVATE PkgConfig::FREEXL)
set_target_properties(velmora-lee-xls PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/velmora)
install(TARGETS velmora-lee-xls RUNTIME DESTINATION lib/velmora)
