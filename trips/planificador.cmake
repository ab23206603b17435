# The vehicle planner's trips without a tractor, free tractors and the assignment.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/AsignarVehiculos.cpp)
