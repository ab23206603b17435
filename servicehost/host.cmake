list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/UtilConfigServicio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegistroServicio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DialogosServicio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConexionEmpresa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Planificador.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnfitrionServicio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CicloEmpresas.cpp)
