# Tariff copy and price look-ups on a fresh transport database (timed tool).
add_executable(velmora-tariff-copy-bench ${CMAKE_CURRENT_LIST_DIR}/tariff_copy_bench.cpp)
target_link_libraries(velmora-tariff-copy-bench PRIVATE velmora_masterdata velmora_core)
target_compile_definitions(velmora-tariff-copy-bench PRIVATE VELMORA_TRANSPORTES_SQL="${VELMORA_TRANSPORTES_SQL}")
add_dependencies(velmora-tariff-copy-bench velmora_schema)
