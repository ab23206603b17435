# The groupage list and edit windows.
list(APPEND TRIPS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Grupaje.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GrupajesPrincipal.cpp)
