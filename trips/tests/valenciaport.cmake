# The Valencia queues, the message-to-trip mapper and the inland transport details of a trip.
velmora_test(trips_valenciaport_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ValenciaportTest.cpp
  DEPS velmora_trips velmora_core_testing)

# The received-messages window on the demo company.
velmora_test(trips_valenciaport_ventana_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ValenciaportRecibidoTest.cpp
  DEPS velmora_trips_ui velmora_core_testing velmora_demo Qt6::Test)

# Status messages of a trip to its EDI customer and their window.
velmora_test(trips_edi_envios_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EDIEnviosTest.cpp
  DEPS velmora_trips_ui velmora_core_testing Qt6::Test)
