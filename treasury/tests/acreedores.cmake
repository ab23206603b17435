# Creditors and suppliers: the data module, and the windows (the screenshot needs the demo
# company's generator).
velmora_test(treasury_acreedores_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AcreedoresTest.cpp
  DEPS velmora_treasury_acreedores velmora_core_testing)
velmora_test(treasury_acreedores_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasAcreedoresTest.cpp
  DEPS velmora_treasury_ui velmora_core_testing velmora_demo Qt6::Test)
