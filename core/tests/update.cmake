# The update component against a local HTTPS server, and the schema upgrade on real databases.
find_package(OpenSSL REQUIRED)
velmora_test(core_update_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ActualizacionTest.cpp
  DEPS velmora_core OpenSSL::Crypto)
