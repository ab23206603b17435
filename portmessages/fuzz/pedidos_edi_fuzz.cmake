# The EDIFACT reader, as the customer EDI orders use it, is compiled into the fuzzer itself.
velmora_fuzz_target(pedidos_edi_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pedidos_edi_fuzz.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../VelEDIFACT.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../VelEDIFACT_Intercambio.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../InterpretarFicheroEDIOriginal.cpp
  DEPS velmora_db Qt6::Core)
