# The trip edit window on the demo company.
velmora_test(trips_ventana_viaje_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanaViajeTest.cpp
  DEPS velmora_trips_ui velmora_core_testing velmora_demo Qt6::Test)

# The trip list, search and options windows on the demo company.
velmora_test(trips_lista_viajes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ListaViajesTest.cpp
  DEPS velmora_trips_ui velmora_core_testing velmora_demo Qt6::Test)
