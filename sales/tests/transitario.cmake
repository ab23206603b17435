# Invoicing of forwarding files over real databases.
velmora_test(sales_facturas_transitario_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturasTransitarioTest.cpp
  DEPS velmora_sales velmora_core_testing)
