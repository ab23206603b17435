# Received invoices: copies, printing and listings, over the received-invoices data module.
velmora_library(treasury_facturasrecibidas_salidas
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CopiaFacturaAjena.cpp
  DEPS velmora_treasury_facturasrecibidas velmora_core velmora_db Qt6::Core velmora_base)
