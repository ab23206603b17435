# Listings of the logistics files and packages through the report models.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ListadosLogistica.cpp)
