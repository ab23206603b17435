# EDIFACT interchanges: objects, reader and writer, readable text of a received order.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VelEDIFACT_Intercambio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VelEDIFACT.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InterpretarFicheroEDIOriginal.cpp)

# libFuzzer target for the reader: configure with clang and -DVELMORA_FUZZ=ON (not in CI).
option(VELMORA_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(VELMORA_FUZZ)
  include(${CMAKE_CURRENT_LIST_DIR}/fuzz/edifact_fuzz.cmake)
endif()
