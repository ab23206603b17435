velmora_test(ptclink_bindings_tests NO_DATABASE
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoparnBindingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AperakBindingTest.cpp
  DEPS velmora_ptclink)
