velmora_test(logistics_albaranes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AlbaranesTest.cpp
  DEPS velmora_logistics velmora_core_testing)
velmora_test(logistics_impresion_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImpresionAlbaranesTest.cpp
  DEPS velmora_logistics velmora_core_testing)
