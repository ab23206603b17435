# Quotations and delivery notes: the data module of both kinds and invoicing from the list.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DModDocumentoVenta.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FacturacionAlbaranes.cpp)
# Printed documents and the delivery-note receipt (the report printer).
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ImpresionDocumentosVenta.cpp)
list(APPEND FOLDER_DEPS velmora_output)
