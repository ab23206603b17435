# Catalogues, towns, address books, bank accounts and payment terms; the transport states' styles.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Catalogos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModuloCatalogo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SincronizaIban.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranspEstados.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusquedaDirectorio.cpp)
