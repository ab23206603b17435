velmora_test(logistics_taller_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TallerTest.cpp
  DEPS velmora_logistics velmora_core_testing)
