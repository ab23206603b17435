# The current company: its settings read from EMPRESAS, its choice and loading, folders, report
# models, e-mail accounts and the user's profile values.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Empresa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EmpresaActual.cpp)
