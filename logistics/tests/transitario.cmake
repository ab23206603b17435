velmora_test(logistics_transitario_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TransitarioTest.cpp
  DEPS velmora_logistics velmora_core_testing)
# The windows; the screenshot needs the demo company's generator.
velmora_test(logistics_transitario_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasTransitarioTest.cpp
  DEPS velmora_logistics_ui velmora_core_testing velmora_demo Qt6::Test)
