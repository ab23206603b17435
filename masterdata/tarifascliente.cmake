# The customer side of the tariffs; loading and unloading companies.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ClientesTarifas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EmpCargaDescarga.cpp)
