add_executable(velmora-db-bench ${CMAKE_CURRENT_LIST_DIR}/db_bench.cpp)
target_link_libraries(velmora-db-bench PRIVATE velmora_db)
