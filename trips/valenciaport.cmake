# The Valencia queues, the message-to-trip mapper and the inland transport details of a trip.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DModValenciaport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportViaje.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportEnvio.cpp)
# Status messages of a trip to its EDI customer.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViajesEDIEnvios.cpp)
