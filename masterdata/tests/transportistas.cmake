velmora_test(masterdata_transportistas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TransportistasTest.cpp
  DEPS velmora_masterdata velmora_core_testing)
