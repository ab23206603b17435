# The folder's readers are compiled into the fuzzer itself.
velmora_fuzz_target(xml_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_fuzz.cpp ${FOLDER_SOURCES}
  DEPS ${FOLDER_DEPS})
