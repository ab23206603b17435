velmora_test(masterdata_conductores_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConductoresTest.cpp
  DEPS velmora_masterdata velmora_core_testing)
