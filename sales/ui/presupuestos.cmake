# Windows of quotations and delivery notes: the document window and the list with invoicing.
list(APPEND SALES_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasPresupuestos.cpp)
