# Received-invoice copies, printing and listings over real databases.
velmora_test(treasury_facturasrecibidas_salidas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CopiaFacturaAjenaTest.cpp
  DEPS velmora_treasury_facturasrecibidas_salidas velmora_core_testing)
