list(APPEND CORE_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CopiaSeguridadVentanas.cpp)
