# Cheques and promissory notes: the data module of the cheque windows.
velmora_library(treasury_cheques
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Cheques.cpp
  DEPS velmora_core velmora_db Qt6::Core velmora_base)
