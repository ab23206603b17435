# The route windows over real databases.
velmora_test(trips_ventanasrutas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasRutasTest.cpp
  DEPS velmora_trips_ui velmora_core_testing velmora_demo Qt6::Test)
