# The article look-up of document lines by code, reference or bar code with group prices.
list(APPEND FOLDER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArticulosBuscar.cpp)
