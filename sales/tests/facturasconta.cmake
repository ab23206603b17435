# The invoice window's accounting and the list's "Cobro" and invoicing runs, with a real
# accounting database through the built libledgrid.so.
velmora_test(sales_factura_conta_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanaFacturaContaTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FacturasCobroTest.cpp
          ${CMAKE_SOURCE_DIR}/accounting/tests/ContaDemo.h
  DEPS velmora_sales_ui velmora_ledgrid velmora_demo velmora_core_testing Qt6::Test)
add_dependencies(sales_factura_conta_ui_tests ledgrid)
target_compile_definitions(sales_factura_conta_ui_tests PRIVATE LEDGRID_SO="$<TARGET_FILE:ledgrid>")
