# The received-invoice list and search (velmora_treasury_facturasajenas_ui).
velmora_library(treasury_facturasajenas_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturasAjenasPrincipal.cpp ${CMAKE_CURRENT_LIST_DIR}/BusquedaFacturasAjenas.cpp
  DEPS velmora_treasury_pagofacturaajena velmora_treasury_facturasrecibidas velmora_treasury_cobcobro_ui velmora_treasury_ui
       velmora_masterdata_ui velmora_core_ui velmora_widgets velmora_core Qt6::Widgets)
