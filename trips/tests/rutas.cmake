# Routes and the trips generated from them, over real databases.
velmora_test(trips_rutas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RutasTest.cpp
  DEPS velmora_trips velmora_core_testing)
