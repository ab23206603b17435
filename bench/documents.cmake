# Merging scanned pages into one protected PDF (the document store's unified scans).
# A timed tool: run build/bench/documents_bench.
add_executable(documents_bench ${CMAKE_CURRENT_LIST_DIR}/documents_bench.cpp)
target_link_libraries(documents_bench PRIVATE velmora_output Qt6::Gui)
