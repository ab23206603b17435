# Invoicing of warehouse logistics entries on the issued-invoices data module.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FacturacionLogistica.cpp)
