# Reading the invoice status list on the demo company at a larger scale (timed tool).
add_executable(velmora-estadofact-bench ${CMAKE_CURRENT_LIST_DIR}/estadofact_bench.cpp)
target_link_libraries(velmora-estadofact-bench PRIVATE velmora_treasury_estadofact velmora_demo)
target_compile_definitions(velmora-estadofact-bench PRIVATE VELMORA_TRANSPORTES_SQL="${VELMORA_TRANSPORTES_SQL}")
add_dependencies(velmora-estadofact-bench velmora_schema)
