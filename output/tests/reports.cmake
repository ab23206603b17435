pkg_check_modules(REPORT_TEST_LIBZIP REQUIRED IMPORTED_TARGET libzip)
velmora_test(output_reports_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ReportExpressionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReportEngineTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShippedTemplatesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VelMultiprintTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DModInformesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ImpresionModeloTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpreadsheetExportTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReportTestData.cpp
  DEPS velmora_output PkgConfig::REPORT_TEST_LIBZIP)
# The shipped templates print the demo company once its generator is part of the tree.
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/DemoGenerator.h)
  target_link_libraries(output_reports_tests PRIVATE velmora_demo)
  target_compile_definitions(output_reports_tests PRIVATE VELMORA_HAVE_DEMO)
endif()

velmora_test(output_reports_ui_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ReportWindowsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReportTestData.cpp
  DEPS velmora_output_ui Qt6::Test)
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/DemoGenerator.h)
  target_link_libraries(output_reports_ui_tests PRIVATE velmora_demo)
  target_compile_definitions(output_reports_ui_tests PRIVATE VELMORA_HAVE_DEMO)
endif()
