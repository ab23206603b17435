# Issued-invoice window and its line dialog.
list(APPEND SALES_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LineaFactura.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanaFactura.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanaFacturaGestion.cpp)
# The line dialog's article search.
cmake_language(DEFER CALL target_link_libraries velmora_sales_ui PUBLIC velmora_logistics_ui)
