# Issued invoices imported from the outside office program's Firebird database.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImportacionFacturas.cpp)
