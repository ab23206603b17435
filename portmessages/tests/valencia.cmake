velmora_test(portmessages_valencia_tests NO_DATABASE
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ValenciaportUtilTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ValenciaportMensajesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ValenciaportRealesTest.cpp
  DEPS velmora_portmessages)
