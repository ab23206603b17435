# The main data module: session context, lookups, events, warnings, risk and due dates.
velmora_test(core_session_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DModPrincipalTest.cpp
  DEPS velmora_core velmora_core_testing Qt6::Test)
