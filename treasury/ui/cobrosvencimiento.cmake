# The invoice windows' due-item movements: the COBROS ellipsis and what follows a change of the
# movement (velmora_treasury_cobrosvencimiento_ui).
velmora_library(treasury_cobrosvencimiento_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CobrosVencimiento.cpp
  DEPS velmora_treasury_cobcobro_ui velmora_widgets velmora_core Qt6::Widgets)
