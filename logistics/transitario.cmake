# Forwarding: exporters, customs declarations and forwarding files with their totals.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Transitario.cpp)
