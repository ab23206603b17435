# The code under test is compiled into the fuzzer itself.
velmora_fuzz_target(edifact_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/edifact_fuzz.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../VelEDIFACT.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../VelEDIFACT_Intercambio.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../InterpretarFicheroEDIOriginal.cpp
  DEPS velmora_db Qt6::Core)
