# The invoice status list and window over the demo company.
velmora_test(treasury_estadofact_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EstadoFactTest.cpp
  DEPS velmora_treasury_estadofact_ui velmora_core_testing velmora_demo Qt6::Test)
# Its columns, colours, counterparty search buttons and listing over a small company.
velmora_test(treasury_estadofact_columnas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EstadoFactColumnasTest.cpp ${CMAKE_SOURCE_DIR}/output/tests/ReportTestData.cpp
  DEPS velmora_treasury_estadofact_ui velmora_core_testing Qt6::Test)
