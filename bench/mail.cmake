# Encoding a message with large attachments (Google Benchmark).
if(benchmark_FOUND)
  add_executable(mail_bench ${CMAKE_CURRENT_LIST_DIR}/mail_bench.cpp)
  target_link_libraries(mail_bench PRIVATE velmora_output benchmark::benchmark)
endif()
