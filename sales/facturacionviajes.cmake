# Invoicing trips through the issued-invoices data module.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FacturacionViajes.cpp)
