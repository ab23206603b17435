# The safe posting of an issued invoice's collection into a real accounting database through the
# built libledgrid.so.
velmora_test(accounting_asentar_cobro_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AsentarCobroFacturaTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ContaDemo.h
  DEPS velmora_accounting_asientos velmora_ledgrid velmora_demo velmora_core_testing)
add_dependencies(accounting_asentar_cobro_tests ledgrid)
target_compile_definitions(accounting_asentar_cobro_tests PRIVATE LEDGRID_SO="$<TARGET_FILE:ledgrid>")
