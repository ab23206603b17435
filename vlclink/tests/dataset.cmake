velmora_test(vlclink_dataset_tests NO_DATABASE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataDocBuilderTest.cpp
  DEPS velmora_vlclink)
# Again under the C locale: numbers and dates must read the same whatever the machine says.
add_test(NAME vlclink_dataset_tests_lang_c COMMAND vlclink_dataset_tests)
set_tests_properties(vlclink_dataset_tests_lang_c PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C;LC_ALL=C;VELMORA_BUILD_DIR=${CMAKE_BINARY_DIR}" TIMEOUT 300)
