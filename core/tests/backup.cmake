# Backup and restore on real databases and real folders; the windows on the offscreen platform.
velmora_test(core_backup_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CopiaSeguridadTest.cpp
  DEPS velmora_core velmora_core_testing velmora_demo Qt6::Test)
velmora_test(core_backup_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CopiaSeguridadVentanasTest.cpp ${CMAKE_CURRENT_LIST_DIR}/OpcionesProgramaTest.cpp
  DEPS velmora_core velmora_core_testing velmora_core_ui Qt6::Test)
# The kill-point tests start a child process per step, each with a copy and a restore: on a
# loaded machine they need more than the default limit. Read by ctest after the discovered tests
# (which exist once the test program is built).
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/core_backup_tests_limits.cmake CONTENT [=[
if(EXISTS "$<TARGET_FILE:core_backup_tests>")
  foreach(_prueba CopiaSeguridad.UnaCopiaMuertaAntesDeEstarVerificadaDejaLaAnteriorRestaurable
                  CopiaSeguridad.UnaCopiaMuertaAlCambiarseDejaUnaCopiaRestaurable)
    set_tests_properties(${_prueba} PROPERTIES TIMEOUT 900)
    set_tests_properties(${_prueba}.server PROPERTIES TIMEOUT 900)
  endforeach()
endif()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/core_backup_tests_limits.cmake)
