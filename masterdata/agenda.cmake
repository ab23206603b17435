# The agenda of tasks and the reminders of expiry dates.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Agenda.cpp)
