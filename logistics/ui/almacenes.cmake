# The warehouse search of the goods-in line dialog, and the in-memory rows of the logistics
# windows' grids.
list(APPEND LOGISTICS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BusquedaAlmacenes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RejillaMemoria.cpp)
