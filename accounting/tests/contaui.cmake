# The batch posting windows on the demo company, a real accounting database and the built
# libledgrid.so; the screenshot of the issued-invoice window.
velmora_test(accounting_conta_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContaFacturasTest.cpp
  DEPS velmora_accounting_ui velmora_ledgrid velmora_demo velmora_core_testing Qt6::Test)
add_dependencies(accounting_conta_ui_tests ledgrid)
target_compile_definitions(accounting_conta_ui_tests PRIVATE LEDGRID_SO="$<TARGET_FILE:ledgrid>")
# The layout and run the batch posting windows share.
velmora_test(accounting_disenoconta_tests NO_DATABASE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DisenoContaTest.cpp
  DEPS velmora_accounting_disenoconta velmora_core_testing Qt6::Test)
