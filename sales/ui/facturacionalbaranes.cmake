# The invoicing runs of delivery notes and logistics, and the invoice window's "&Albaranes".
list(APPEND SALES_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FacturacionAlbaranes.cpp)
