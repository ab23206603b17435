# Forwarding: exporters, customs declarations and forwarding files with their totals; their
# searches and the forwarding listings printed through report models.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Transitario.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Duas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransitarioListados.cpp)
list(APPEND FOLDER_DEPS velmora_output)
