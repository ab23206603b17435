velmora_test(output_mail_tests EMBEDDED_ONLY
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CorreoEnvioTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MailComposerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MailDispatcherTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MailTestServers.cpp
  DEPS velmora_output)
