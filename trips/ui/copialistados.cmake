# Trip copy options window, listings window and the trip list's entry points for them and for
# printing transport orders.
list(APPEND TRIPS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ViajeOpcionCopia.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViajeOpcionesListados.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EntradasViajes.cpp)
