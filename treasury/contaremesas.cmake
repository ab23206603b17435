# Posting of confirmed remittances with the intent, write-back and repair of the invoices' posting.
velmora_library(treasury_contaremesas
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContaRemesas.cpp
  DEPS velmora_accounting_asientos velmora_core velmora_db Qt6::Core velmora_base)
