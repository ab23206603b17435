# The trip list with its search and options windows.
list(APPEND TRIPS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ViajesPrincipal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViajesPrincipalColumnas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViajesBusqueda.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViajesConfiguracion.cpp)
