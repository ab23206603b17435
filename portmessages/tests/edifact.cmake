velmora_test(portmessages_edifact_tests NO_DATABASE
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/EdifactObjetosTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EdifactLectorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EdifactFicheroTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EdifactRepetidosTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EdifactTextosTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EdifactEscritorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InterpretarFicheroEDIOriginalTest.cpp
  DEPS velmora_portmessages)
target_compile_definitions(portmessages_edifact_tests PRIVATE
  EDIFACT_TEST_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data/edifact")
