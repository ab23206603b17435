# Security: logins, permissions, the form policy and the user's profile; the access log and quotas.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Seguridad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CatalogoPermisos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SeguridadAdmin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UsuariosLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UsuarioConfiguracion.cpp)
