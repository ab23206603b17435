# The outgoing inland transport details message.
velmora_test(portmessages_portic_itd_tests NO_DATABASE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PorticITDTest.cpp
  DEPS velmora_portmessages)
