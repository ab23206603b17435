# Read times of the Portic acknowledgement and the transport-instruction bindings (Google Benchmark).
if(benchmark_FOUND)
  add_executable(velmora-portic-bench ${CMAKE_CURRENT_LIST_DIR}/portic_bench.cpp)
  target_link_libraries(velmora-portic-bench PRIVATE velmora_portmessages benchmark::benchmark)
  target_compile_definitions(velmora-portic-bench PRIVATE VELMORA_DATA_DIR="${CMAKE_SOURCE_DIR}/portmessages/data/portic")
endif()
