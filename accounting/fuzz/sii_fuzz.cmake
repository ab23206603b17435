# The SII answer reading is compiled into the fuzzer itself.
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
velmora_fuzz_target(sii_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sii_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/../sii/AEATSII.cpp
  DEPS velmora_core velmora_db velmora_xml velmora_base velmora_platform CURL::libcurl OpenSSL::Crypto Qt6::Core)
