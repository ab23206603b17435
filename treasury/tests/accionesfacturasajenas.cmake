# The received-invoice list's printing, e-mail and remittance (local SMTP server, PDFs read back).
velmora_test(treasury_facturasajenas_acciones_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AccionesFacturasAjenasTest.cpp ${CMAKE_SOURCE_DIR}/output/tests/MailTestServers.cpp
    ${CMAKE_SOURCE_DIR}/output/tests/ReportTestData.cpp
  DEPS velmora_treasury_facturasrecibidas_programa velmora_core_testing Qt6::Test)

# A carrier's received invoice from two demo trips to its payment entry, through the windows and
# the built libledgrid.so.
velmora_test(treasury_pagofacturatransportista_demo_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PagoFacturaTransportistaDemoTest.cpp
  DEPS velmora_treasury_facturasrecibidas_programa velmora_ledgrid velmora_demo velmora_core_testing Qt6::Test)
add_dependencies(treasury_pagofacturatransportista_demo_tests ledgrid)
target_compile_definitions(treasury_pagofacturatransportista_demo_tests PRIVATE LEDGRID_SO="$<TARGET_FILE:ledgrid>")
