# Tariffs of customers, drivers and carriers, their copy and price look-up; customer groups and
# the distance table.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Tarifas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TarifaCopia.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClientesGrupos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Kilometraje.cpp)
