# The company settings module and window.
velmora_test(core_company_settings_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfiguracionEmpresaTest.cpp ${CMAKE_SOURCE_DIR}/output/tests/MailTestServers.cpp
  DEPS velmora_core velmora_core_testing velmora_core_ui velmora_output velmora_demo Qt6::Test)
# A new company's default report models printed to PDF, and the report kinds of older databases.
velmora_test(core_company_reports_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/InformesEmpresaNuevaTest.cpp
  DEPS velmora_core velmora_core_testing velmora_output velmora_demo)
