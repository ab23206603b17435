# Exporters, customs declarations and forwarding files.
list(APPEND LOGISTICS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasTransitario.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanasTransitarioBusquedas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanaDua.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransitarioFacturar.cpp)
