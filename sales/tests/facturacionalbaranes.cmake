# Invoicing delivery notes over real databases: selection, invoices per customer or per note,
# discounts, single concept, notes added to an invoice being edited, stamps and failures.
velmora_test(sales_facturacion_albaranes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturacionAlbaranesTest.cpp
  DEPS velmora_sales velmora_core_testing)

# The delivery-note and logistics invoicing windows; the picture needs the demo company's generator.
velmora_test(sales_facturacion_albaranes_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturacionAlbaranesVentanasTest.cpp
  DEPS velmora_sales_ui velmora_core_testing velmora_demo Qt6::Test)
