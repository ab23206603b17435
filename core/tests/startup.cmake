# Scripted dialogs for the tests of every subsystem of the main program.
add_library(velmora_core_testing STATIC ${CMAKE_CURRENT_LIST_DIR}/ScriptedDialogs.cpp ${CMAKE_CURRENT_LIST_DIR}/ConfiguracionPrueba.cpp)
target_link_libraries(velmora_core_testing PUBLIC velmora_core)
velmora_test(core_startup_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfiguracionTest.cpp ${CMAKE_CURRENT_LIST_DIR}/MensajesTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ArranqueTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ModulosDatosTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VentanasTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ProgramaTest.cpp
  DEPS velmora_core velmora_core_testing velmora_core_ui Qt6::Test)
# The process tests start the built program.
add_dependencies(core_startup_tests velmora)
target_compile_definitions(core_startup_tests PRIVATE VELMORA_PROGRAM="$<TARGET_FILE:velmora>")
