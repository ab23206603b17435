# Catalogue data modules described once.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/DModCatalogo.cpp)
