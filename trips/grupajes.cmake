# The groupage data module: legs, numbering, saving and the hand-down to the trips.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/DModGrupajes.cpp)
