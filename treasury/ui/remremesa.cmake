# How the remittance list reaches the remittance window (velmora_treasury_remesa_apertura).
velmora_library(treasury_remesa_apertura
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AperturaRemesa.cpp
  DEPS Qt6::Widgets)
