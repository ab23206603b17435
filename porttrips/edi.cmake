# Customer EDI order files.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/EDI.cpp)
