velmora_test(output_documents_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DocumentosTest.cpp
  DEPS velmora_output velmora_demo)

velmora_test(output_documents_ui_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DocumentosVentanasTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MailTestServers.cpp
  DEPS velmora_output_ui velmora_demo velmora_core_testing Qt6::Test)
