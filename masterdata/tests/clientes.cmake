velmora_test(masterdata_clientes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ClientesTest.cpp
  DEPS velmora_masterdata velmora_core_testing)
# The windows; the screenshot needs the demo company's generator.
velmora_test(masterdata_clientes_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasClientesTest.cpp
  DEPS velmora_masterdata_ui velmora_core_testing velmora_demo Qt6::Test)
