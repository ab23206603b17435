velmora_test(logistics_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasAlbaranesTest.cpp
  DEPS velmora_logistics_ui velmora_core_testing Qt6::Test)
velmora_test(logistics_stock_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasStockTest.cpp
  DEPS velmora_logistics_ui velmora_core_testing Qt6::Test)
velmora_test(logistics_fichero_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanaLogisticaTest.cpp
  DEPS velmora_logistics_ui velmora_core_testing velmora_demo Qt6::Test)
