# Issued-invoice window and its line dialog.
list(APPEND SALES_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LineaFactura.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanaFactura.cpp)
