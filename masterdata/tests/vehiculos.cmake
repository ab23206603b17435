velmora_test(masterdata_vehiculos_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VehiculosTest.cpp
  DEPS velmora_masterdata velmora_core_testing)
# The vehicle, driver and agenda windows; the screenshot needs the demo company's generator.
velmora_test(masterdata_vehiculos_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasVehiculosTest.cpp
  DEPS velmora_masterdata_ui velmora_core_testing velmora_demo Qt6::Test)
