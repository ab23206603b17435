# Invoicing of vehicle repairs on the issued-invoices data module.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FacturasReparacion.cpp)
