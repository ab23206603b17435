# Windows of warehouses, article families, articles with their special prices, and refuelling:
# a library of their own (the article window opens the supplier and creditor searches).
velmora_library(logistics_articulos_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasArticulos.cpp ${CMAKE_CURRENT_LIST_DIR}/VentanasRepostajes.cpp
  DEPS velmora_logistics_ui velmora_logistics velmora_treasury_ui velmora_core_ui velmora_widgets velmora_core Qt6::Widgets)
