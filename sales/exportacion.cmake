# Issued invoices exported to the spreadsheets of an outside accounting program (ODS, libzip).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SALES_EXPORT_LIBZIP REQUIRED IMPORTED_TARGET libzip)
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExportacionContable.cpp)
list(APPEND FOLDER_DEPS PkgConfig::SALES_EXPORT_LIBZIP)
