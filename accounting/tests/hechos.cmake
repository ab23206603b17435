velmora_test(accounting_hechos_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HechoContableTest.cpp
  DEPS velmora_accounting)
