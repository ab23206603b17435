# The accounting library's binding: libledgrid.so loaded at run time, exports looked up by name.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/EnlaceContable.cpp)
list(APPEND FOLDER_DEPS ${CMAKE_DL_LIBS})
