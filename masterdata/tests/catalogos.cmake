velmora_test(masterdata_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CatalogosTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReglasTest.cpp
  DEPS velmora_masterdata velmora_core_testing)
