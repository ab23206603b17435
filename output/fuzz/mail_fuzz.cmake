# The composer's parsers (address lists typed by users, HTML bodies) compiled into the
# fuzzer itself so that libFuzzer sees their coverage.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VELMORA_FUZZ needs clang (libFuzzer)")
endif()
add_executable(mail_fuzz
  ${CMAKE_CURRENT_LIST_DIR}/mail_fuzz.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../MailComposer.cpp)
target_include_directories(mail_fuzz PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(mail_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
target_link_options(mail_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(mail_fuzz PRIVATE Qt6::Core PkgConfig::GMIME)
