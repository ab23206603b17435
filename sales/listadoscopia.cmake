# Issued-invoice listings (options' query and summary) and invoice copies.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ListadosFacturas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CopiaFactura.cpp)
