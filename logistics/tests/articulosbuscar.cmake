# The article look-up of document lines over a real database.
velmora_test(logistics_articulos_buscar_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArticulosBuscarTest.cpp
  DEPS velmora_logistics velmora_core_testing)
# The article search window.
velmora_test(logistics_articulos_buscar_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanaArticulosBuscarTest.cpp
  DEPS velmora_logistics_ui velmora_core_testing velmora_demo Qt6::Test)
