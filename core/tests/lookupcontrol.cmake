# The lookup control over the main data module's shared lookups.
velmora_test(core_lookupcontrol_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LookupControlTest.cpp
  DEPS velmora_core velmora_core_testing velmora_widgets Qt6::Test)
