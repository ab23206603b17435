# Vehicles with their cards and read-only views.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Vehiculos.cpp)
# The notice other modules of the session take after a vehicle or a driver is committed.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AvisosMaestros.cpp)
# The vehicles listing.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VehiculosListados.cpp)
