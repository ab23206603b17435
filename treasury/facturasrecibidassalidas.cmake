# Received invoices: what the pickers offer, copies, printing and listings, over the received-invoices data module.
velmora_library(treasury_facturasrecibidas_salidas
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CopiaFacturaAjena.cpp ${CMAKE_CURRENT_LIST_DIR}/SeleccionOrigenes.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ImpresionFacturasAjenas.cpp ${CMAKE_CURRENT_LIST_DIR}/ListadosFacturasAjenas.cpp
  DEPS velmora_treasury_facturasrecibidas velmora_masterdata velmora_output velmora_core velmora_db Qt6::Core velmora_base)
