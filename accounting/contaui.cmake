# The batch posting windows of issued and received invoices.
velmora_library(accounting_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/ContaFacturas.cpp
  DEPS velmora_accounting_asientos velmora_sales velmora_core_ui velmora_widgets velmora_core Qt6::Widgets)
