# The customer's tariffs (in-grid lines, dialogs, printing) and loading/unloading companies; the
# screenshot needs the demo company's generator.
velmora_test(masterdata_tarifascliente_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TarifasClienteTest.cpp
  DEPS velmora_masterdata_ui velmora_core_testing velmora_demo Qt6::Test)
velmora_test(masterdata_empcargadescarga_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EmpCargaDescargaTest.cpp
  DEPS velmora_masterdata_ui velmora_core_testing velmora_demo Qt6::Test)
