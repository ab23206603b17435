velmora_test(logistics_logistica_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogisticaTest.cpp
  DEPS velmora_logistics velmora_core_testing)
