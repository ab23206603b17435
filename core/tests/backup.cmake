# Backup and restore on real databases and real folders; the windows on the offscreen platform.
velmora_test(core_backup_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CopiaSeguridadTest.cpp
  DEPS velmora_core velmora_core_testing velmora_demo Qt6::Test)
velmora_test(core_backup_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CopiaSeguridadVentanasTest.cpp ${CMAKE_CURRENT_LIST_DIR}/OpcionesProgramaTest.cpp
  DEPS velmora_core velmora_core_testing velmora_core_ui Qt6::Test)
