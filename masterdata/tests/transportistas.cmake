velmora_test(masterdata_transportistas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TransportistasTest.cpp
  DEPS velmora_masterdata velmora_core_testing)
# The windows; the screenshot needs the demo company's generator.
velmora_test(masterdata_transportistas_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasTransportistasTest.cpp
  DEPS velmora_masterdata_ui velmora_core_testing velmora_demo Qt6::Test)
