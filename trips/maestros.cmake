# The trip module's look-ups re-read after a vehicle or a driver is committed.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DModViajesMaestros.cpp)
