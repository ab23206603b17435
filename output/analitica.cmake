# Management dashboard and analytics per user and branch: figures and shared routines.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AnalUtilidades.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DModAnalCuadro.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DModAnalUsuario.cpp)
