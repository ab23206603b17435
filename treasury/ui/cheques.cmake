# The cheque list, cheque window and invoice picker (velmora_treasury_cheques_ui).
velmora_library(treasury_cheques_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Cheques.cpp
  DEPS velmora_treasury_cheques velmora_output_ui velmora_core_ui velmora_widgets velmora_core Qt6::Widgets)
