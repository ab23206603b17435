# Rendering a 1,000-page listing to PDF next to drawing the same text straight with QPdfWriter.
# A timed tool: run build/bench/reports_bench.
add_executable(reports_bench ${CMAKE_CURRENT_LIST_DIR}/reports_bench.cpp)
target_link_libraries(reports_bench PRIVATE velmora_output Qt6::Gui)
target_compile_definitions(reports_bench PRIVATE VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
