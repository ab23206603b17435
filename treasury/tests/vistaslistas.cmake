# The views band of the trip, issued-invoice and received-invoice lists on the demo company.
velmora_test(listas_vistas_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VistasListasTest.cpp
  DEPS velmora_trips_ui velmora_sales_ui velmora_treasury_facturasajenas_ui velmora_core_testing velmora_demo Qt6::Test)
