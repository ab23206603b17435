# The logistics file window with its package dialog, the package search and the listing dialog.
list(APPEND LOGISTICS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanaLogistica.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusquedaLogistica.cpp)
