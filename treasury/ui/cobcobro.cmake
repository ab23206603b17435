# The treasury movement window, its due-item and payment-letter editors, and the routines that
# build movements from due dates (velmora_treasury_cobcobro_ui).
velmora_library(treasury_cobcobro_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CobCobro.cpp ${CMAKE_CURRENT_LIST_DIR}/CobCobroLote.cpp
          ${CMAKE_CURRENT_LIST_DIR}/CobVencimiento.cpp
          ${CMAKE_CURRENT_LIST_DIR}/CartaPago.cpp
  DEPS velmora_treasury_cobro_ui velmora_treasury_cobro velmora_masterdata_ui velmora_output_ui velmora_core_ui
       velmora_widgets velmora_core Qt6::Widgets)
