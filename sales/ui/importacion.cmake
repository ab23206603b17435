# The import window of the outside office program's invoices.
list(APPEND SALES_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImportacionFacturas.cpp)
