# Parse and write times of the Valencia port messages (Google Benchmark).
if(benchmark_FOUND)
  add_executable(velmora-valencia-bench ${CMAKE_CURRENT_LIST_DIR}/valencia_bench.cpp)
  target_link_libraries(velmora-valencia-bench PRIVATE velmora_portmessages benchmark::benchmark)
  target_compile_definitions(velmora-valencia-bench PRIVATE VELMORA_SHARED_DIR="${VELMORA_SHARED_DIR}")
endif()
