list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/IDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Mensajes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Configuracion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Arranque.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DModPrincipal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Registro.cpp)
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/UtilidadesRegistro.cpp)
# What each hook installer records, for the assembly test (Enganches.h).
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Enganches.cpp)
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModulosDatos.cpp)
