list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Excepciones.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Mensajes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Configuracion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Arranque.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DModPrincipal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Registro.cpp)
