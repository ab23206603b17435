# Vehicles with their cards and read-only views.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Vehiculos.cpp)
