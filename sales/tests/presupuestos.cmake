# Quotations and delivery notes over real databases: numbering, totals, lines, saving,
# invoicing from the list and the lock of invoiced notes.
velmora_test(sales_documentos_venta_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DocumentosVentaTest.cpp
  DEPS velmora_sales velmora_core_testing)

# The windows: a delivery note created through its window and invoiced from the list; the
# picture of the list needs the demo company's generator.
velmora_test(sales_documentos_venta_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasPresupuestosTest.cpp
  DEPS velmora_sales_ui velmora_core_testing velmora_demo Qt6::Test)

# Printed documents through a template written by the test, and the receipt's bytes.
velmora_test(sales_documentos_venta_impresion_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImpresionDocumentosVentaTest.cpp
  DEPS velmora_sales velmora_core_testing)
