# Opening the issued-invoice list on about 100,000 invoices to its first screen (timed tool).
add_executable(velmora-invoice-list-bench ${CMAKE_CURRENT_LIST_DIR}/invoice_list_bench.cpp)
target_link_libraries(velmora-invoice-list-bench PRIVATE velmora_sales_ui velmora_demo Qt6::Test)
target_compile_definitions(velmora-invoice-list-bench PRIVATE VELMORA_TRANSPORTES_SQL="${VELMORA_TRANSPORTES_SQL}")
add_dependencies(velmora-invoice-list-bench velmora_schema)
