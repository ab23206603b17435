if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VELMORA_FUZZ needs clang (libFuzzer)")
endif()
# The reader is compiled into the fuzzer itself so that libFuzzer sees its coverage.
add_executable(dataset_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/dataset_fuzz.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DataDocNames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DataDocTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DataDocBuilder.cpp)
target_include_directories(dataset_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(dataset_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
target_link_options(dataset_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(dataset_fuzz PRIVATE velmora_portmessages Qt6::Core)
