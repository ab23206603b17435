# Issued invoices: money, calculated texts, the receipt and the data module.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FacturaTotales.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FacturaCampos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PeriodoSII.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TicketFactura.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DModFacturasComun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DModFacturas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DModFacturasReglas.cpp)
