# Invoicing warehouse logistics over real databases: entry, storage days and exit over
# successive invoices, the period invoice, customer groups, stamps and conflicts.
velmora_test(sales_facturacion_logistica_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturacionLogisticaTest.cpp
  DEPS velmora_sales velmora_core_testing)
