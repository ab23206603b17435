# The vehicle planner window.
list(APPEND TRIPS_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/AsignarVehiculos.cpp)
