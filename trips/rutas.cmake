# Routes and the trips generated from them.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Rutas.cpp)
