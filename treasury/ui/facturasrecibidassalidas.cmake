# Received invoices: the pickers of the invoice window, the copy dialog and the listings dialog
# (a library of their own: velmora_treasury_facturasrecibidas_ui).
velmora_library(treasury_facturasrecibidas_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SeleccionOrigenes.cpp ${CMAKE_CURRENT_LIST_DIR}/CopiaFacturaAjena.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ListadosFacturasAjenas.cpp
  DEPS velmora_treasury_facturasrecibidas_salidas velmora_treasury_facturaajena_ui velmora_output_ui velmora_core_ui velmora_widgets velmora_core Qt6::Widgets)
