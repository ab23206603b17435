# EU country test and sub-account expansion.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/UtilidadesContabilidad.cpp)
