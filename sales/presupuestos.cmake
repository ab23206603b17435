# Quotations and delivery notes: the data module of both kinds and invoicing from the list.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DModDocumentoVenta.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FacturacionAlbaranes.cpp)
