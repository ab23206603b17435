# Saving trips through the trips data module next to plain SQL inserts (timed tool).
add_executable(velmora-trip-save-bench ${CMAKE_CURRENT_LIST_DIR}/trip_save_bench.cpp)
target_link_libraries(velmora-trip-save-bench PRIVATE velmora_trips velmora_core)
target_compile_definitions(velmora-trip-save-bench PRIVATE VELMORA_TRANSPORTES_SQL="${VELMORA_TRANSPORTES_SQL}")
add_dependencies(velmora-trip-save-bench velmora_schema)

# Opening the trip list on about 100,000 trips to its first screen (timed tool).
add_executable(velmora-trip-list-bench ${CMAKE_CURRENT_LIST_DIR}/trip_list_bench.cpp)
target_link_libraries(velmora-trip-list-bench PRIVATE velmora_trips_ui velmora_demo Qt6::Test)
target_compile_definitions(velmora-trip-list-bench PRIVATE VELMORA_TRANSPORTES_SQL="${VELMORA_TRANSPORTES_SQL}")
add_dependencies(velmora-trip-list-bench velmora_schema)
