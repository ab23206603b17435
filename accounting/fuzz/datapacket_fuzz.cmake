# The reader is compiled into the fuzzer itself.
set(_datapacket_fuzz_sources ${CMAKE_CURRENT_LIST_DIR}/datapacket_fuzz.cpp)
foreach(f DataPacketFormat XMLFile XMLStringStream XMLDataset)
  list(APPEND _datapacket_fuzz_sources ${CMAKE_CURRENT_LIST_DIR}/../${f}.cpp)
endforeach()
list(APPEND _datapacket_fuzz_sources ${CMAKE_SOURCE_DIR}/base/Windows1252.cpp)
velmora_fuzz_target(datapacket_fuzz SOURCES ${_datapacket_fuzz_sources} DEPS velmora_db Qt6::Core)
