add_executable(velmora-schema-bench ${CMAKE_CURRENT_LIST_DIR}/schema_bench.cpp)
target_link_libraries(velmora-schema-bench PRIVATE velmora_db)
target_compile_definitions(velmora-schema-bench PRIVATE VELMORA_TRANSPORTES_SQL="${VELMORA_TRANSPORTES_SQL}")
add_dependencies(velmora-schema-bench velmora_schema)
