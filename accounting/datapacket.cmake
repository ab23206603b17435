# XML data packets: the format's building blocks, the text store, the growing stream and the
# component that writes a record set as a packet and loads a packet into one.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DataPacketFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XMLFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XMLStringStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XMLDataset.cpp)

