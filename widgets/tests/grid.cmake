pkg_check_modules(GRID_TEST_LIBZIP REQUIRED IMPORTED_TARGET libzip)
velmora_test(widgets_grid_tests
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/GridLayoutTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/GridViewTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/GridOutputTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ListGridTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/FilterPanelsTest.cpp
  DEPS velmora_widgets velmora_core_testing Qt6::Test PkgConfig::GRID_TEST_LIBZIP)
