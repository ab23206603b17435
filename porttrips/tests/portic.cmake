# The Portic trip mapper over real databases.
velmora_test(porttrips_portic_viaje_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PorticViajeTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PorticColaTest.cpp
  DEPS velmora_porttrips)

# The received-messages window on the demo company.
velmora_test(porttrips_portic_ventanas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PorticRecibidoTest.cpp
  DEPS velmora_porttrips_ui velmora_core_testing velmora_demo Qt6::Test)
