add_executable(velmora-grid-bench ${CMAKE_CURRENT_LIST_DIR}/grid_bench.cpp)
target_link_libraries(velmora-grid-bench PRIVATE velmora_widgets Qt6::Widgets)
