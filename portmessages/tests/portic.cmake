velmora_test(portmessages_portic_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/XmlBindTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PorticUtilTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PorticMensajeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IftminBindingTest.cpp
  DEPS velmora_portmessages)
