velmora_test(masterdata_clientes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ClientesTest.cpp
  DEPS velmora_masterdata velmora_core_testing)
