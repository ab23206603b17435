# The PDF the listing writes is read back through Qt PDF.
find_package(Qt6 REQUIRED COMPONENTS Pdf)
velmora_test(masterdata_transportistas_listados_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TransportistasListadosTest.cpp
  DEPS velmora_masterdata velmora_core_testing)
velmora_test(masterdata_transportistas_listados_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasTransportistasListadosTest.cpp
  DEPS velmora_masterdata_ui velmora_core_testing Qt6::Test Qt6::Pdf)
