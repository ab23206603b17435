# Invoicing of vehicle repairs over real databases.
velmora_test(sales_facturas_reparacion_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturasReparacionTest.cpp
  DEPS velmora_sales velmora_core_testing)
