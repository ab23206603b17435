# The Valencia received-messages window.
list(APPEND TRIPS_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportRecibido.cpp)
# The trip's EDI status sending window.
list(APPEND TRIPS_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViajesEDIEnvios.cpp)
