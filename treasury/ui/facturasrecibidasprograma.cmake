# The received-invoice windows joined up for the program (velmora_treasury_facturasrecibidas_programa).
velmora_library(treasury_facturasrecibidas_programa
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturasRecibidasPrograma.cpp ${CMAKE_CURRENT_LIST_DIR}/AccionesFacturasAjenas.cpp
  DEPS velmora_treasury_facturaajena_ui velmora_treasury_facturasajenas_ui velmora_treasury_facturasrecibidas_ui
       velmora_treasury_facturasrecibidas_salidas velmora_treasury_remremesa_ui velmora_output_ui
       velmora_treasury_pagofacturaajena velmora_treasury_estadofact_ui velmora_sales_ui velmora_core_ui velmora_core Qt6::Widgets)
