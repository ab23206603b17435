# Drivers with their photo, dates and reminders, search and copy.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Conductores.cpp)
# The drivers listing.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ConductoresListados.cpp)
