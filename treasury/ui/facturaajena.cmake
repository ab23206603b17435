# Received invoice window and its line dialog: a library of their own (velmora_treasury_facturaajena_ui).
velmora_library(treasury_facturaajena_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FacturaAjena.cpp ${CMAKE_CURRENT_LIST_DIR}/FacturaAjenaLinea.cpp
  DEPS velmora_treasury_facturasrecibidas velmora_output_ui velmora_core_ui velmora_widgets velmora_core Qt6::Widgets)
