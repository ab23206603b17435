# Received invoices: the plain rules, and the data module over real databases.
velmora_test(treasury_facturasrecibidas_reglas_tests NO_DATABASE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturasRecibidasReglasTest.cpp
  DEPS velmora_treasury_facturasrecibidas)
velmora_test(treasury_facturasrecibidas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturasRecibidasTest.cpp
  DEPS velmora_treasury_facturasrecibidas velmora_core_testing)
