velmora_test(output_analitica_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AnaliticaTest.cpp
  DEPS velmora_output velmora_demo)

velmora_test(output_analitica_ui_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AnaliticaVentanasTest.cpp
  DEPS velmora_output_ui velmora_core velmora_demo velmora_core_testing Qt6::Test)
