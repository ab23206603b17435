# The save of generated invoices: outcomes, undo and the warnings told.
velmora_test(sales_guarda_generada_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GuardaGeneradaTest.cpp
  DEPS velmora_sales velmora_core_testing)
