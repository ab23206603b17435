# How the remittance list reaches the remittance window, and the progress helper of long runs
# (velmora_treasury_remesa_apertura).
velmora_library(treasury_remesa_apertura
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AperturaRemesa.cpp ${CMAKE_CURRENT_LIST_DIR}/Progreso.cpp
  DEPS velmora_core Qt6::Widgets)
# The remittance window, its movement picker and the remittance built from selected due dates
# (velmora_treasury_remremesa_ui).
velmora_library(treasury_remremesa_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RemRemesa.cpp
  DEPS velmora_treasury_remesa velmora_treasury_remesa_apertura velmora_treasury_cobcobro_ui velmora_widgets velmora_core
       Qt6::Widgets)
