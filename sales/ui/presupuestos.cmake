# Windows of quotations and delivery notes: the document window and its line dialog, the list
# with its search, listing and invoicing.
list(APPEND SALES_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanaDocumentoVenta.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanasPresupuestos.cpp)
# Customer search and card, documents frame.
cmake_language(DEFER CALL target_link_libraries velmora_sales_ui PUBLIC velmora_masterdata_ui velmora_output_ui)
