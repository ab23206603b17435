# EDIFACT reader and writer throughput on a 10 MB interchange (Google Benchmark).
if(benchmark_FOUND)
  add_executable(edifact_bench ${CMAKE_CURRENT_LIST_DIR}/edifact_bench.cpp)
  target_link_libraries(edifact_bench PRIVATE velmora_portmessages benchmark::benchmark)
endif()
