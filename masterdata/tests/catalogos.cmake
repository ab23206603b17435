velmora_test(masterdata_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CatalogosTest.cpp
  DEPS velmora_masterdata velmora_core_testing)
