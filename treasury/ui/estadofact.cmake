# "Estado de facturación": the due dates of issued and received invoices, their data and window
# (velmora_treasury_estadofact, velmora_treasury_estadofact_ui).
velmora_library(treasury_estadofact
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../EstadoFact.cpp
  DEPS velmora_sales velmora_core velmora_db Qt6::Core velmora_base)
velmora_library(treasury_estadofact_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EstadoFact.cpp
  DEPS velmora_treasury_estadofact velmora_treasury_remremesa_ui velmora_treasury_cobcobro_ui velmora_treasury_ui velmora_output_ui velmora_sales_ui
       velmora_widgets velmora_core_ui velmora_core Qt6::Widgets)
