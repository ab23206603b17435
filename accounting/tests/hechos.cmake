velmora_test(accounting_hechos_tests EMBEDDED_ONLY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HechoContableTest.cpp
  DEPS velmora_accounting)
