# Received-invoice copies, printing and listings over real databases.
velmora_test(treasury_facturasrecibidas_salidas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CopiaFacturaAjenaTest.cpp
  DEPS velmora_treasury_facturasrecibidas_salidas velmora_core_testing)
# The pickers of the received invoice window.
velmora_test(treasury_facturasrecibidas_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SeleccionOrigenesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/VentanasFacturasAjenasSalidasTest.cpp
  DEPS velmora_treasury_facturasrecibidas_ui velmora_core_testing Qt6::Test)
# Printing and listings of received invoices, with PDF files read back.
velmora_test(treasury_facturasrecibidas_impresion_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImpresionListadosFacturasAjenasTest.cpp ${CMAKE_SOURCE_DIR}/output/tests/ReportTestData.cpp
  DEPS velmora_treasury_facturasrecibidas_salidas velmora_core_testing)
