# Invoicing trips over real databases; the demo company's trips need its generator.
velmora_test(sales_facturacion_viajes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturacionViajesTest.cpp
  DEPS velmora_sales velmora_core_testing velmora_demo)

# "Facturar viajes" on the offscreen platform; the picture needs the demo company's generator.
velmora_test(sales_facturacion_viajes_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturacionViajesVentanaTest.cpp
  DEPS velmora_sales_ui velmora_core_testing velmora_demo Qt6::Test)
