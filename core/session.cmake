# The session context and the main data module's lookups, warnings, risk and due dates.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ContextoSesion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DModPrincipalAvisos.cpp)
