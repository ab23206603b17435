velmora_test(ptclink_ciclo_tests
  SOURCES
    ${CMAKE_SOURCE_DIR}/servicehost/tests/ServidorSoap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ServidorPortic.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ClientePorticTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CicloPorticTest.cpp
  DEPS velmora_ptclink_ciclo velmora_demo)
