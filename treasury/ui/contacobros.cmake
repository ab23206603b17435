# The batch posting window of treasury movements and the posting of one movement installed in
# the movement window's module.
velmora_library(treasury_contacobros_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContaCobros.cpp
  DEPS velmora_accounting_disenoconta velmora_accounting_asientos velmora_treasury_cobro velmora_core_ui velmora_widgets velmora_core Qt6::Widgets)
