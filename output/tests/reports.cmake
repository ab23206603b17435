velmora_test(output_reports_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ReportExpressionTest.cpp
  DEPS velmora_output)
