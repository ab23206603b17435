# Posting of treasury movements on the demo company, a real accounting database and the built
# libledgrid.so; the screenshot of its window.
velmora_test(treasury_contacobros_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContaCobrosTest.cpp
  DEPS velmora_treasury_contacobros_ui velmora_accounting_asientos velmora_ledgrid velmora_demo velmora_core_testing Qt6::Test)
add_dependencies(treasury_contacobros_tests ledgrid)
target_compile_definitions(treasury_contacobros_tests PRIVATE LEDGRID_SO="$<TARGET_FILE:ledgrid>")
