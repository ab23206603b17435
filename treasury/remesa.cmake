# Remittances: the data module and the SEPA file of a remittance (velmora_treasury_remesa).
velmora_library(treasury_remesa
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Remesa.cpp ${CMAKE_CURRENT_LIST_DIR}/RemesaFichero.cpp
  DEPS velmora_treasury velmora_core velmora_db velmora_base velmora_xml Qt6::Core)
