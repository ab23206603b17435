# Paths of the customer EDI files received and sent.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/FicherosEDI.cpp)
