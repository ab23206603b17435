# The groupage data module over real databases.
velmora_test(trips_grupajes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GrupajesTest.cpp
  DEPS velmora_trips velmora_core_testing)
