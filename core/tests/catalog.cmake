velmora_test(core_catalog_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DModCatalogoTest.cpp
  DEPS velmora_core velmora_core_testing)
