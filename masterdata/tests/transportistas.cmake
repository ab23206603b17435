velmora_test(masterdata_transportistas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TransportistasTest.cpp
  DEPS velmora_masterdata velmora_core_testing)
# The windows; the screenshot needs the demo company's generator.
velmora_test(masterdata_transportistas_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasTransportistasTest.cpp
  DEPS velmora_masterdata_ui velmora_core_testing velmora_demo Qt6::Test)
# Sub-accounts through the built accounting-link library and a real accounting database.
velmora_test(masterdata_enlace_contable_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EnlaceContableTest.cpp
  DEPS velmora_masterdata velmora_ledgrid velmora_core_testing)
add_dependencies(masterdata_enlace_contable_tests ledgrid)
target_compile_definitions(masterdata_enlace_contable_tests PRIVATE LEDGRID_SO="$<TARGET_FILE:ledgrid>")
