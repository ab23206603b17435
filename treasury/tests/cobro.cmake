# Treasury movements and payment instruments: the data modules over real databases.
velmora_test(treasury_cobro_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CobrosTest.cpp
  DEPS velmora_treasury_cobro velmora_core_testing)
# The payment instrument windows and the movement lists (the screenshots need the demo company).
velmora_test(treasury_cobro_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasMedioPagoTest.cpp ${CMAKE_CURRENT_LIST_DIR}/VentanasCobrosTest.cpp
  DEPS velmora_treasury_cobro_ui velmora_core_testing velmora_demo Qt6::Test)
