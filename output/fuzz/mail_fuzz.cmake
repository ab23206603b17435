# The code under test is compiled into the fuzzer itself.
velmora_fuzz_target(mail_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mail_fuzz.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../MailComposer.cpp
  DEPS Qt6::Core velmora_base PkgConfig::GMIME)
