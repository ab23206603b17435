# The binding of the accounting library: the built libledgrid.so on a real accounting database,
# a missing library and a library without the exports asked for.
add_library(ledgrid_incompleto SHARED ${CMAKE_CURRENT_LIST_DIR}/LedgridIncompleto.c)
velmora_test(accounting_enlace_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EnlaceContableTest.cpp
  DEPS velmora_accounting velmora_ledgrid)
add_dependencies(accounting_enlace_tests ledgrid ledgrid_incompleto)
target_compile_definitions(accounting_enlace_tests PRIVATE LEDGRID_SO="$<TARGET_FILE:ledgrid>"
  LEDGRID_INCOMPLETO_SO="$<TARGET_FILE:ledgrid_incompleto>")
