# Tests of the SII client: registers checked against the official schemas with libxml2, the
# exchange with a local HTTPS server asking for a client certificate.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SII_LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
find_package(OpenSSL REQUIRED)
velmora_test(accounting_sii_tests NO_DATABASE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SiiPruebas.cpp ${CMAKE_CURRENT_LIST_DIR}/SiiTest.cpp
  DEPS velmora_accounting_sii PkgConfig::SII_LIBXML2 OpenSSL::SSL OpenSSL::Crypto)
velmora_test(accounting_sii_informe_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SiiPruebas.cpp ${CMAKE_CURRENT_LIST_DIR}/InformeSIITest.cpp
  DEPS velmora_accounting_sii PkgConfig::SII_LIBXML2 OpenSSL::SSL OpenSSL::Crypto)
# The SII's connection window: settings written only when sound, a certificate imported.
velmora_test(accounting_sii_ui_tests NO_DATABASE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SiiPruebas.cpp ${CMAKE_CURRENT_LIST_DIR}/ConexionSIITest.cpp
  DEPS velmora_accounting_sii_ui velmora_core_testing PkgConfig::SII_LIBXML2 OpenSSL::SSL OpenSSL::Crypto Qt6::Test)
