# Opening the management dashboard on a large demo company (timed tool).
add_executable(velmora-analitica-bench ${CMAKE_CURRENT_LIST_DIR}/analitica_bench.cpp)
target_link_libraries(velmora-analitica-bench PRIVATE velmora_output_ui velmora_demo)
target_compile_definitions(velmora-analitica-bench PRIVATE VELMORA_TRANSPORTES_SQL="${VELMORA_TRANSPORTES_SQL}")
add_dependencies(velmora-analitica-bench velmora_schema)
