# Builds, validates and writes 100,000-payment direct-debit and credit-transfer files
# (or the payments of a file) and prints the time of each stage.
if(TARGET velmora_treasury)
  add_executable(velmora-sepa-bench ${CMAKE_CURRENT_LIST_DIR}/sepa_bench.cpp)
  target_link_libraries(velmora-sepa-bench PRIVATE velmora_treasury)
endif()
