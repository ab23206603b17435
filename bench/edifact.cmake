# EDIFACT reader and writer: Google Benchmark on generated interchanges, and a timed tool that
# reads a file (or writes the 45 MB test interchange).
if(benchmark_FOUND)
  add_executable(edifact_bench ${CMAKE_CURRENT_LIST_DIR}/edifact_bench.cpp)
  target_link_libraries(edifact_bench PRIVATE velmora_portmessages benchmark::benchmark)
endif()
add_executable(velmora-edifact-bench ${CMAKE_CURRENT_LIST_DIR}/edifact_file_bench.cpp)
target_link_libraries(velmora-edifact-bench PRIVATE velmora_portmessages)
