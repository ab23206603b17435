# Security: logins, permissions, the form policy, the profile, the login dialog; access log and disk figures.
velmora_test(core_security_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SeguridadTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UsuariosLogTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/UsuarioConfiguracionTest.cpp
  DEPS velmora_core velmora_core_testing velmora_core_ui Qt6::Test)
# The security windows, the access log and the quota window.
velmora_test(core_security_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SeguridadVentanasTest.cpp ${CMAKE_SOURCE_DIR}/output/tests/MailTestServers.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PrimerUsoTest.cpp
  DEPS velmora_core velmora_core_testing velmora_core_ui velmora_demo Qt6::Test)
