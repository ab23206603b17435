# The received-invoice list and search windows.
velmora_test(treasury_facturasajenas_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturasAjenasPrincipalTest.cpp
  DEPS velmora_treasury_facturasajenas_ui velmora_core_testing Qt6::Test)
