velmora_test(servicehost_editor_tests NO_DATABASE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EditorConfigServicioTest.cpp
  DEPS velmora_servicehost_ui velmora_core_testing Qt6::Test)
