# Entry builders and the safe posting of the demo company's invoices into a real accounting
# database through the built libledgrid.so.
velmora_test(accounting_asentar_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AsentarFacturasTest.cpp ${CMAKE_CURRENT_LIST_DIR}/AsentarTesoreriaTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ContaDemo.h
  DEPS velmora_accounting_asientos velmora_ledgrid velmora_demo velmora_core_testing)
add_dependencies(accounting_asentar_tests ledgrid)
target_compile_definitions(accounting_asentar_tests PRIVATE LEDGRID_SO="$<TARGET_FILE:ledgrid>")
