# The route windows: list, edit window with its expenses, generation of trips.
list(APPEND TRIPS_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Rutas.cpp)
