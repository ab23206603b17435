velmora_test(vlclink_ciclo_tests
  SOURCES
    ${CMAKE_SOURCE_DIR}/servicehost/tests/ServidorSoap.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ServidorValencia.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ClienteValenciaTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CicloValenciaTest.cpp
  DEPS velmora_vlclink_ciclo velmora_trips velmora_core_testing)
