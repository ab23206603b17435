# The trip module's look-ups after vehicles and drivers are saved.
velmora_test(trips_viajes_maestros_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViajesMaestrosTest.cpp
  DEPS velmora_trips velmora_masterdata velmora_core_testing)
