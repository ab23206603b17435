# The main window on the demo company.
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/DemoGenerator.h)
  velmora_test(core_principal_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PrincipalTest.cpp
    DEPS velmora_core velmora_core_testing velmora_core_ui velmora_demo Qt6::Test)
endif()
