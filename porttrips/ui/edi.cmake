# The customer EDI windows.
list(APPEND PORTTRIPS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/EDIVentanas.cpp)
