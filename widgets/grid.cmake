# The list windows' grid: layouts and views per user, filters, sums, reordering, export, printing.
velmora_library(grid
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GridLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GridStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GridReorder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GridView.cpp
  DEPS velmora_widgets velmora_output velmora_core velmora_platform Qt6::Widgets)
