# The vehicles and drivers listings: their queries, and the dialogs printing to PDF files read
# back through Qt PDF.
find_package(Qt6 REQUIRED COMPONENTS Pdf)
velmora_test(masterdata_listados_maestros_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ListadosMaestrosTest.cpp
  DEPS velmora_masterdata velmora_core_testing)
velmora_test(masterdata_listados_maestros_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasListadosMaestrosTest.cpp
  DEPS velmora_masterdata_ui velmora_core_testing Qt6::Test Qt6::Pdf)
