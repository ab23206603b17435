# Batch posting of confirmed remittances and the remittance window's posting (safe posting of accounting/).
velmora_library(treasury_contaremesas
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContaRemesas.cpp
  DEPS velmora_accounting_asientos velmora_treasury_remesa velmora_core velmora_db Qt6::Core velmora_base)
