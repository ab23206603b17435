# Cheques: numbering, check digits, links to received invoices and the search over real databases.
velmora_test(treasury_cheques_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChequesTest.cpp
  DEPS velmora_treasury_cheques velmora_core_testing)
# The cheque windows (screenshot docs/screenshots/cheques.png).
velmora_test(treasury_cheques_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasChequesTest.cpp
  DEPS velmora_treasury_cheques_ui velmora_core_testing Qt6::Test)
