# Service catalogue, subscription edit and list windows, and the renewal management window.
list(APPEND SALES_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Servicios.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Suscripciones.cpp)
