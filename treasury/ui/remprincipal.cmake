# The remittance list and the posting window of remittances (velmora_treasury_remesas_ui).
velmora_library(treasury_remesas_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RemPrincipal.cpp ${CMAKE_CURRENT_LIST_DIR}/ContaRemesas.cpp
  DEPS velmora_accounting_disenoconta velmora_treasury_contaremesas velmora_treasury_remesa_apertura velmora_core_ui velmora_widgets velmora_core Qt6::Widgets)
