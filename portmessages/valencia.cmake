# Valencia port messages, read and written through the shared XML layer.
find_package(pugixml REQUIRED)
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportMensaje.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportLectura.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportDUT.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportOE.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportOA.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportACK.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportITD.cpp
)
list(APPEND FOLDER_DEPS velmora_xml pugixml)
