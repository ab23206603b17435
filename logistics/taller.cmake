# Workshop: goods-received notes and vehicle repairs, with the articles they look up. Line
# amounts and document totals come from the issued invoices' routines.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AlbEntrada.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Reparaciones.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImpresionReparaciones.cpp)
list(APPEND FOLDER_DEPS velmora_sales velmora_output)
