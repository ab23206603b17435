# Received invoices to accounting and the SII: the payment entry and the SII batch.
velmora_library(treasury_pagofacturaajena
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PagoFacturaAjena.cpp
  DEPS velmora_treasury_facturasrecibidas velmora_accounting_asientos velmora_accounting_sii velmora_core velmora_db
       Qt6::Widgets velmora_base)
