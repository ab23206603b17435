# The current company: settings read from EMPRESAS, loading, folders, accounts, profile, chooser.
velmora_test(core_company_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EmpresaTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SeleccionEmpresaTest.cpp
  DEPS velmora_core velmora_core_testing velmora_core_ui velmora_demo Qt6::Test)
