velmora_test(setup_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ConfiguradorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConfiguradorVentanaTest.cpp
  DEPS velmora_setup_ui velmora_demo velmora_core_testing Qt6::Test)
