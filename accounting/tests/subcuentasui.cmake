# The accounting settings and the sub-account windows on a real accounting database (and an
# invoicing database for the link), with the program's assembly installed; their screenshots.
velmora_test(accounting_subcuentas_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SubcuentasVentanasTest.cpp
  DEPS velmora_accounting_subcuentas_ui velmora_programa velmora_core_testing Qt6::Test)
