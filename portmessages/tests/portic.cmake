velmora_test(portmessages_portic_tests NO_DATABASE
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/XmlBindTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PorticUtilTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PorticMensajeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IftminBindingTest.cpp
  DEPS velmora_portmessages)
add_test(NAME portmessages_binding_generator
  COMMAND ${VELMORA_BINDING_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/generate_binding_test.py)
