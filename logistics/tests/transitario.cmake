velmora_test(logistics_transitario_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TransitarioTest.cpp
  DEPS velmora_logistics velmora_core_testing)
