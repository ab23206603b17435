# Corrective invoices and deletion over real databases, faults forced by triggers.
velmora_test(sales_facturas_rectificativas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturaRectificativaTest.cpp
  DEPS velmora_sales velmora_core_testing)

