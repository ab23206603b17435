# The payment entry of received invoices into a real accounting database through the built
# libledgrid.so, and their SII report to a local HTTPS service.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PAGO_LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
find_package(OpenSSL REQUIRED)
velmora_test(treasury_pagofacturaajena_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PagoFacturaAjenaTest.cpp ${PROJECT_SOURCE_DIR}/accounting/tests/SiiPruebas.cpp
  DEPS velmora_treasury_pagofacturaajena velmora_ledgrid velmora_demo velmora_core_testing PkgConfig::PAGO_LIBXML2
       OpenSSL::SSL OpenSSL::Crypto)
add_dependencies(treasury_pagofacturaajena_tests ledgrid)
target_compile_definitions(treasury_pagofacturaajena_tests PRIVATE LEDGRID_SO="$<TARGET_FILE:ledgrid>")
