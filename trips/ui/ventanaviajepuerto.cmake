# The trip window's port-community and EDI pages.
list(APPEND TRIPS_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanaViajePuerto.cpp)
