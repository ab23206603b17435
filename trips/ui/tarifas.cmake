# Carrier and driver tariff pickers of the line editor; the port distance window.
list(APPEND TRIPS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SeleccionarTarifa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KilometrosPuerto.cpp)
