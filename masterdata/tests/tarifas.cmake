velmora_test(masterdata_tarifas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TarifasTest.cpp
  DEPS velmora_masterdata velmora_core_testing)
