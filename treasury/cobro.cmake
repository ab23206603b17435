# Treasury movements and payment instruments: the movement data module, the instruments module
# and the movement and portfolio list modules.
velmora_library(treasury_cobro
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RemUtil.cpp ${CMAKE_CURRENT_LIST_DIR}/DModCobro.cpp ${CMAKE_CURRENT_LIST_DIR}/DModMedioPago.cpp
          ${CMAKE_CURRENT_LIST_DIR}/CobroListas.cpp
  DEPS velmora_sales velmora_core velmora_db Qt6::Core velmora_base velmora_platform)
