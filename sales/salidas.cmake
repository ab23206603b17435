# Issued invoices: the search, the list's query and the files of one invoice (workbook,
# EDIFACT INVOIC, PDF).
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BusquedaFacturas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListaFacturas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SalidasFactura.cpp)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SALES_XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
list(APPEND FOLDER_DEPS velmora_portmessages PkgConfig::SALES_XLSXWRITER)
