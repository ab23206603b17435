# Tests of the SEPA files; libxml2 validates them against the official schemas.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SEPA_LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
velmora_test(treasury_sepa_tests NO_DATABASE
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SepaSchemaValidator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SepaTestData.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SepaCommonTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SepaDirectDebitTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SepaCreditTransferTest.cpp
  DEPS velmora_treasury PkgConfig::SEPA_LIBXML2)
