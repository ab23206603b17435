velmora_test(masterdata_vehiculos_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VehiculosTest.cpp
  DEPS velmora_masterdata velmora_core_testing)
