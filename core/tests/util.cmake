velmora_test(core_util_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/UtilidadesRedondeoTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UtilidadesFormatoTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UtilidadesSQLTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UtilidadesTextosTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UtilidadesImporteImpuestosTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UtilidadesDigitosControlTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UtilidadesImporteEnLetrasTest.cpp
  DEPS velmora_core)
# The same results whatever the machine's locale.
add_test(NAME core_util_tests_lang_c COMMAND core_util_tests)
set_tests_properties(core_util_tests_lang_c PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C;LC_ALL=C;VELMORA_BUILD_DIR=${CMAKE_BINARY_DIR}" TIMEOUT 300)
