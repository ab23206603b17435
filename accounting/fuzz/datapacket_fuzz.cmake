# The reader is compiled into the fuzzer itself.
set(_datapacket_fuzz_sources ${CMAKE_CURRENT_LIST_DIR}/datapacket_fuzz.cpp)
foreach(f Windows1252 DataPacketFormat XMLFile XMLStringStream XMLDataset)
  list(APPEND _datapacket_fuzz_sources ${CMAKE_CURRENT_LIST_DIR}/../${f}.cpp)
endforeach()
velmora_fuzz_target(datapacket_fuzz SOURCES ${_datapacket_fuzz_sources} DEPS velmora_db Qt6::Core)
