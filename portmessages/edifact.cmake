# EDIFACT interchanges: objects, reader and writer, readable text of a received order.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VelEDIFACT_Intercambio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VelEDIFACT.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InterpretarFicheroEDIOriginal.cpp)

