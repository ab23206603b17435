velmora_test(output_analitica_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AnaliticaTest.cpp
  DEPS velmora_output velmora_demo)
