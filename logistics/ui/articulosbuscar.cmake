# The article search window of document lines.
list(APPEND LOGISTICS_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArticulosBuscar.cpp)
