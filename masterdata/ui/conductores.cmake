list(APPEND MASTERDATA_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasConductores.cpp)
# The drivers listing dialog.
list(APPEND MASTERDATA_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasConductoresListados.cpp)
