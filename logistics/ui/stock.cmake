# The packages of the logistics files and the goods-in lines in stock.
list(APPEND LOGISTICS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasStock.cpp)
