# Valencia port messages and the XML element layer they read and write through.
find_package(pugixml REQUIRED)
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/XmlError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlElement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlDocument.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportMensaje.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportLectura.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportDUT.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportOE.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportOA.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportACK.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValenciaportITD.cpp
)
list(APPEND FOLDER_DEPS pugixml)
