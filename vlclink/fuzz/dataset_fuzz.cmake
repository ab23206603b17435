# The code under test is compiled into the fuzzer itself.
velmora_fuzz_target(dataset_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataset_fuzz.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../DataDocNames.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../DataDocTables.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../DataDocBuilder.cpp
  DEPS velmora_portmessages Qt6::Core)
