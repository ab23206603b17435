# Goods-in and goods-out notes of logistics: the note and its lines in one transaction,
# numbering per company, series and year, the stock they leave pending.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Albaranes.cpp)
