# Treasury movements and payment instruments: the data modules over real databases.
velmora_test(treasury_cobro_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CobrosTest.cpp
  DEPS velmora_treasury_cobro velmora_core_testing)
