# The groupage data module over real databases.
velmora_test(trips_grupajes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GrupajesTest.cpp
  DEPS velmora_trips velmora_core_testing)

# The groupage windows on the demo company.
velmora_test(trips_grupajes_ventanas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GrupajesVentanasTest.cpp
  DEPS velmora_trips_ui velmora_core_testing velmora_demo Qt6::Test)
