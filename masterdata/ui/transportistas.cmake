list(APPEND MASTERDATA_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasTransportistas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EnlacesFichas.cpp)
# The carriers listing dialog and the carrier e-mail search.
list(APPEND MASTERDATA_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasTransportistasListados.cpp)
