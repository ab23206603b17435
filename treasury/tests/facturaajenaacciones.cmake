# The received invoice window's issuer buttons, the due items' movements and the SII report of
# one invoice to a local HTTPS service.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ACCIONES_LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
find_package(OpenSSL REQUIRED)
velmora_test(treasury_facturaajena_acciones_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturaAjenaAccionesTest.cpp ${PROJECT_SOURCE_DIR}/accounting/tests/SiiPruebas.cpp
  DEPS velmora_treasury_facturaajena_ui velmora_core_testing PkgConfig::ACCIONES_LIBXML2 OpenSSL::SSL OpenSSL::Crypto Qt6::Test)
