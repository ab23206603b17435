# The company settings module: the edited EMPRESAS row, its lookups and rules.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/DMEmpresa.cpp)
