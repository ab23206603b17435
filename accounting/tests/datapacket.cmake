velmora_test(accounting_datapacket_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DataPacketFormatTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XMLDatasetTest.cpp
  DEPS velmora_accounting)
# Again under the C locale: numbers and dates must read the same whatever the machine says.
add_test(NAME accounting_datapacket_tests_lang_c COMMAND accounting_datapacket_tests)
set_tests_properties(accounting_datapacket_tests_lang_c PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C;LC_ALL=C;VELMORA_BUILD_DIR=${CMAKE_BINARY_DIR}" TIMEOUT 300)
