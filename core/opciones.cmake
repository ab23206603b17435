# The program's own settings a user can change: the backup password and the update server.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/OpcionesPrograma.cpp)
