# List windows of the goods-in and goods-out notes and the menu's openers.
list(APPEND LOGISTICS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasAlbaranes.cpp)
