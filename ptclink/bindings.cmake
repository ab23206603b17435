# Container-announcement and application-error bindings, generated from their trees.
find_package(pugixml REQUIRED)

set(ptclink_bindings)
velmora_xml_binding(ptclink_bindings ${CMAKE_CURRENT_LIST_DIR}/bindings/COPARNE01_v30.tree COPARNE01 COPARNE01_v30 ptclink)
velmora_xml_binding(ptclink_bindings ${CMAKE_CURRENT_LIST_DIR}/bindings/APERAKv20.tree APERAK APERAKv20 ptclink)

list(APPEND FOLDER_SOURCES ${ptclink_bindings})
list(APPEND FOLDER_DEPS velmora_portmessages pugixml)

# A received message read once through its binding, for the trip mapper and the service.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/MensajePortic.cpp)
