# The client's answer reading is compiled into the fuzzer itself.
velmora_fuzz_target(soap_portic_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/soap_portic_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/../ciclo/ClientePortic.cpp
  DEPS velmora_ptclink velmora_servicehost_enlace velmora_xml velmora_portmessages velmora_base velmora_platform Qt6::Core)
