# The spreadsheet import window and its column dialog.
list(APPEND CORE_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImportarPrincipal.cpp)
