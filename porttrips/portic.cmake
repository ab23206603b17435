# The Portic trip mapper.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PorticViaje.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PorticCola.cpp)
