# The windows; the screenshot needs the demo company's generator.
velmora_test(masterdata_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasTest.cpp
  DEPS velmora_masterdata_ui velmora_core_testing velmora_demo Qt6::Test)
