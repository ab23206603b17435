# Subscriptions: renewal dates, concept tags and the renewal into invoices.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Suscripciones.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SuscripcionesDatos.cpp)
