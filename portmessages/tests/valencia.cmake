velmora_test(portmessages_valencia_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/XmlDocumentTest.cpp
  DEPS velmora_portmessages)
