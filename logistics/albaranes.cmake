# Goods-in and goods-out notes of logistics: the note and its lines in one transaction,
# numbering per company, series and year, the stock they leave pending.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Albaranes.cpp)
# Printing of the notes through their report models.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ImpresionAlbaranes.cpp)
list(APPEND FOLDER_DEPS velmora_output)
