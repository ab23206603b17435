if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VELMORA_FUZZ needs clang (libFuzzer)")
endif()
# The reader is compiled into the fuzzer itself so that libFuzzer sees its coverage.
add_executable(edifact_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/edifact_fuzz.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../VelEDIFACT.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../VelEDIFACT_Intercambio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../InterpretarFicheroEDIOriginal.cpp)
target_include_directories(edifact_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(edifact_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
target_link_options(edifact_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(edifact_fuzz PRIVATE velmora_db Qt6::Core)
