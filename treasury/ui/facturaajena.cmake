# Received invoice window and its line dialog: a library of their own (velmora_treasury_facturaajena_ui).
# The issuer's searches and windows are the creditors', suppliers' and carriers'; the SII report
# is the list's routine.
velmora_library(treasury_facturaajena_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturaAjena.cpp ${CMAKE_CURRENT_LIST_DIR}/FacturaAjenaGestion.cpp
          ${CMAKE_CURRENT_LIST_DIR}/FacturaAjenaLinea.cpp
  DEPS velmora_treasury_facturasrecibidas velmora_treasury_pagofacturaajena velmora_treasury_cobrosvencimiento_ui
       velmora_treasury_ui velmora_masterdata_ui velmora_output_ui velmora_core_ui velmora_widgets velmora_core Qt6::Widgets)
