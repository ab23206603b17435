# An office of clerks and both port services on one Firebird server, each a process of its own
# through the program's modules (timed tool; its small run is a test of bench/tests).
add_executable(velmora-office-load ${CMAKE_CURRENT_LIST_DIR}/office_load.cpp ${CMAKE_SOURCE_DIR}/tools/DemoContabilidad.cpp)
target_link_libraries(velmora-office-load PRIVATE velmora_programa velmora_core_testing velmora_vlclink_ciclo velmora_ptclink_ciclo velmora_demo Qt6::Test)
target_compile_definitions(velmora-office-load PRIVATE VELMORA_TRANSPORTES_SQL="${VELMORA_TRANSPORTES_SQL}"
  VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VELMORA_SHARED_DIR="${VELMORA_SHARED_DIR}")
add_dependencies(velmora-office-load velmora_schema ledgrid)

# A small office through the run's private server: the work of clerks racing on the same trips,
# invoices and due dates must come out whole (not timed: it counts rounds, not seconds).
add_test(NAME OfficeLoad.SmallOfficeWorkIsWhole.server
  COMMAND velmora-office-load --traffic 2 --billing 2 --treasury 2 --scale 1 --actions 3 --rate 5
    --server-folder ${VELMORA_TEST_SERVER_DIR})
set_tests_properties(OfficeLoad.SmallOfficeWorkIsWhole.server PROPERTIES FIXTURES_REQUIRED velmora_firebird_server TIMEOUT 900)
