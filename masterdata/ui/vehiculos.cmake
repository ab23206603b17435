list(APPEND MASTERDATA_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasVehiculos.cpp)
# The vehicles listing dialog.
list(APPEND MASTERDATA_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasVehiculosListados.cpp)
