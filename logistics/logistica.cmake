# Logistics files: the file with its packages saved in one transaction, totals, daily stock.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Logistica.cpp)
