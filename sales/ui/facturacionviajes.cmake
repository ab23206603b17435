# "Facturar viajes": the trip invoicing run and the trips added to the invoice being edited.
list(APPEND SALES_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FacturacionViajes.cpp)
# The trip window opened from the list and the trip list's "Facturar".
cmake_language(DEFER CALL target_link_libraries velmora_sales_ui PUBLIC velmora_trips_ui)
