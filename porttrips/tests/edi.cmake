# Customer EDI order files on the demo company.
velmora_test(porttrips_edi_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EDITest.cpp
  DEPS velmora_porttrips velmora_core_testing velmora_demo)

# The customer EDI windows.
velmora_test(porttrips_edi_ventanas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EDIVentanasTest.cpp
  DEPS velmora_porttrips_ui velmora_core_testing Qt6::Test)

# The trip window's port-community and EDI pages on the demo company.
velmora_test(porttrips_ventana_viaje_puerto_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanaViajePuertoTest.cpp
  DEPS velmora_porttrips_ui velmora_core_testing velmora_demo Qt6::Test)
