# .NET DataSet answers: typed in-memory tables read from the schema and diffgram, and the
# diffgram writer with the changes marked.
find_package(pugixml REQUIRED)
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DataDocNames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataDocTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataDocBuilder.cpp)
list(APPEND FOLDER_DEPS velmora_portmessages pugixml)

