# The accounting export dialog, opened from the invoice list.
list(APPEND SALES_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExportacionContable.cpp)
