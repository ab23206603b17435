# The Portic received-messages window.
list(APPEND PORTTRIPS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PorticRecibido.cpp)
