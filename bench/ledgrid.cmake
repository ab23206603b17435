# Postings of the accounting library into a fresh accounting database (timed tool).
add_executable(velmora-ledgrid-bench ${CMAKE_CURRENT_LIST_DIR}/ledgrid_bench.cpp)
target_link_libraries(velmora-ledgrid-bench PRIVATE velmora_ledgrid)
target_compile_definitions(velmora-ledgrid-bench PRIVATE VELMORA_CONTABILIDAD_SQL="${VELMORA_CONTABILIDAD_SQL}")
add_dependencies(velmora-ledgrid-bench velmora_schema)
