# Quotations and delivery notes over real databases: numbering, totals, lines, saving,
# invoicing from the list and the lock of invoiced notes.
velmora_test(sales_documentos_venta_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DocumentosVentaTest.cpp
  DEPS velmora_sales velmora_core_testing)
