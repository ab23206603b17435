# The client's answer reading is compiled into the fuzzer itself.
velmora_fuzz_target(soap_valencia_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/soap_valencia_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/../ciclo/ClienteValencia.cpp
  DEPS velmora_vlclink velmora_servicehost_enlace velmora_xml velmora_portmessages velmora_base velmora_platform Qt6::Core)
