# The trip line editor's loading and unloading company panels and customer tariff grids.
list(APPEND TRIPS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PanelesLinea.cpp)
