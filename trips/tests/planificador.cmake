# The vehicle planner's data and window over real databases.
velmora_test(trips_planificador_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlanificadorTest.cpp
  DEPS velmora_trips_ui velmora_core_testing Qt6::Test)
