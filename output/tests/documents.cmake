velmora_test(output_documents_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DocumentosTest.cpp
  DEPS velmora_output velmora_demo)
