add_executable(velmora-recordset-bench ${CMAKE_CURRENT_LIST_DIR}/recordset_bench.cpp)
target_link_libraries(velmora-recordset-bench PRIVATE velmora_widgets Qt6::Widgets)
