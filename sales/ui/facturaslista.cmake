# The issued-invoice list with its search and files, and the user's invoice options.
list(APPEND SALES_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FacturasPrincipal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FacturasConfiguracion.cpp)
cmake_language(DEFER CALL target_link_libraries velmora_sales_ui PUBLIC velmora_accounting_sii)
# The preview's e-mail window.
cmake_language(DEFER CALL target_link_libraries velmora_sales_ui PUBLIC velmora_output_ui)
