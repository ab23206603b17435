# Received invoices: plain rules and the data module, on the issued invoices' money routines.
velmora_library(treasury_facturasrecibidas
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturasRecibidasReglas.cpp ${CMAKE_CURRENT_LIST_DIR}/DModFacturasAjenas.cpp
          ${CMAKE_CURRENT_LIST_DIR}/DModFacturasAjenasReglas.cpp ${CMAKE_CURRENT_LIST_DIR}/DModFacturasAjenasLineas.cpp
  DEPS velmora_sales velmora_logistics velmora_core velmora_db Qt6::Core velmora_base velmora_platform)
