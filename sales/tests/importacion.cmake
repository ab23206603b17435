# The import from the outside office program: an outside Firebird database built by the test,
# read over a second connection into the invoices of a real database; the window with QTest.
velmora_test(sales_importacion_facturas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImportacionFacturasTest.cpp
  DEPS velmora_sales_ui velmora_core_testing Qt6::Test)
