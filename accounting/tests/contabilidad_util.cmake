velmora_test(accounting_util_tests EMBEDDED_ONLY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UtilidadesContabilidadTest.cpp
  DEPS velmora_accounting)
add_test(NAME accounting_util_tests_lang_c COMMAND accounting_util_tests)
set_tests_properties(accounting_util_tests_lang_c PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C;LC_ALL=C;VELMORA_BUILD_DIR=${CMAKE_BINARY_DIR}" TIMEOUT 300)
