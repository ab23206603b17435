# Note windows of goods-in and goods-out notes, line dialogs, the pending-packages picker and
# the listing dialogs. The note windows embed the documents frame.
list(APPEND LOGISTICS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanaAlbaranLogistica.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanaAlbaranLogisticaDialogos.cpp)
cmake_language(DEFER CALL target_link_libraries velmora_logistics_ui PUBLIC velmora_output_ui)
