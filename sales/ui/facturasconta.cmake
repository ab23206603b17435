# The invoice window's posting buttons and the due items' treasury movements.
list(APPEND SALES_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanaFacturaConta.cpp)
cmake_language(DEFER CALL target_link_libraries velmora_sales_ui PUBLIC velmora_accounting_asientos velmora_treasury_cobcobro_ui
  velmora_treasury_cobrosvencimiento_ui)
# The invoice list's "Cobro".
list(APPEND SALES_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturasPrincipalCobro.cpp)
# The invoice list's "Remesa".
cmake_language(DEFER CALL target_link_libraries velmora_sales_ui PUBLIC velmora_treasury_remremesa_ui)
