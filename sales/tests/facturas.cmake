# Money, texts and the receipt of issued invoices: plain values and a pseudo-terminal.
velmora_test(sales_facturas_valores_tests NO_DATABASE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturaValoresTest.cpp
  DEPS velmora_sales)
target_link_libraries(sales_facturas_valores_tests PRIVATE util)

# The issued-invoices data module over real databases.
velmora_test(sales_facturas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturasTest.cpp
  DEPS velmora_sales velmora_core_testing)
