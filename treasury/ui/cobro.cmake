# Treasury movement lists, the portfolio and the payment instrument windows: a library of their
# own (velmora_treasury_cobro_ui). The movement window reaches the lists through AperturaCobro.h.
velmora_library(treasury_cobro_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AperturaCobro.cpp ${CMAKE_CURRENT_LIST_DIR}/MedioPago.cpp ${CMAKE_CURRENT_LIST_DIR}/CobPrincipal.cpp
  DEPS velmora_treasury_cobro velmora_output_ui velmora_core_ui velmora_widgets velmora_core Qt6::Widgets)
