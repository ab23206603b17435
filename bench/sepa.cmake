# Writes a 100,000-payment direct-debit file and prints payments per second.
if(TARGET velmora_treasury)
  add_executable(velmora-sepa-bench ${CMAKE_CURRENT_LIST_DIR}/sepa_bench.cpp)
  target_link_libraries(velmora-sepa-bench PRIVATE velmora_treasury)
endif()
