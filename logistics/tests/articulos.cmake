velmora_test(logistics_articulos_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArticulosTest.cpp
  DEPS velmora_logistics velmora_core_testing)
