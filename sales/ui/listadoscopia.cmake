# The issued-invoice listings window and the invoice copy dialog.
list(APPEND SALES_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ListadosFacturas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CopiaFactura.cpp)
