velmora_test(output_reports_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ReportExpressionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReportEngineTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReportTestData.cpp
  DEPS velmora_output)
