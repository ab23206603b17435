# Creditors and suppliers: the data module, and the windows (the screenshot needs the demo
# company's generator).
velmora_test(treasury_acreedores_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AcreedoresTest.cpp
  DEPS velmora_treasury_acreedores velmora_core_testing)
velmora_test(treasury_acreedores_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasAcreedoresTest.cpp
  DEPS velmora_treasury_ui velmora_core_testing velmora_demo Qt6::Test)
# Debit sub-accounts through the built accounting-link library and a real accounting database.
velmora_test(treasury_acreedores_enlace_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AcreedoresEnlaceTest.cpp
  DEPS velmora_treasury_acreedores velmora_ledgrid velmora_core_testing)
add_dependencies(treasury_acreedores_enlace_tests ledgrid)
target_compile_definitions(treasury_acreedores_enlace_tests PRIVATE LEDGRID_SO="$<TARGET_FILE:ledgrid>")
velmora_test(treasury_acreedores_listados_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasAcreedoresListadosTest.cpp
  DEPS velmora_treasury_ui velmora_core_testing Qt6::Test)
