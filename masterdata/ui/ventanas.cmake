list(APPEND MASTERDATA_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasCatalogo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusquedaDirectorioVentana.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BuscadorCorreos.cpp)
