# The trip line editor on the demo company: currency totals, company panels and tariff grids.
velmora_test(trips_linea_viaje_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LineaViajeTest.cpp
  DEPS velmora_trips_ui velmora_core_testing velmora_demo Qt6::Test)
