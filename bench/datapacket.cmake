# Data packets and DataSet answers: write and load times of large answers (Google Benchmark).
if(benchmark_FOUND)
  add_executable(datapacket_bench ${CMAKE_CURRENT_LIST_DIR}/datapacket_bench.cpp)
  target_link_libraries(datapacket_bench PRIVATE velmora_accounting velmora_vlclink benchmark::benchmark)
endif()
