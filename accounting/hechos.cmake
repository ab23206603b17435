# Accounting facts: the C records shared with the accounting library and their property tables.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/HechoContable.cpp)
list(APPEND FOLDER_DEPS velmora_base)
