# The trip edit window with its header frames, child-row dialogs and the carrier rating.
list(APPEND TRIPS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanaViaje.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanaViajeColumnas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanaViajeTransporte.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanaViajeMarco.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanaViajeMarcoAcciones.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanaViajeDetalles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DialogosViaje.cpp)
