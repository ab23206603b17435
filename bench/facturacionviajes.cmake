# Invoicing 1,000 trips through the invoices data module next to plain SQL inserts (timed tool).
add_executable(velmora-trip-invoicing-bench ${CMAKE_CURRENT_LIST_DIR}/trip_invoicing_bench.cpp)
target_link_libraries(velmora-trip-invoicing-bench PRIVATE velmora_sales velmora_core)
target_compile_definitions(velmora-trip-invoicing-bench PRIVATE VELMORA_TRANSPORTES_SQL="${VELMORA_TRANSPORTES_SQL}")
add_dependencies(velmora-trip-invoicing-bench velmora_schema)
