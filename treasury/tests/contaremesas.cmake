# Posting of confirmed remittances into a real accounting database through the built libledgrid.so.
velmora_test(treasury_contaremesas_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContaRemesasTest.cpp
  DEPS velmora_treasury_contaremesas velmora_accounting_asientos velmora_ledgrid velmora_demo velmora_core_testing)
add_dependencies(treasury_contaremesas_tests ledgrid)
target_compile_definitions(treasury_contaremesas_tests PRIVATE LEDGRID_SO="$<TARGET_FILE:ledgrid>")
# The remittance list and the posting window (screenshot docs/screenshots/remesas.png).
velmora_test(treasury_remesas_ui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VentanasRemesasTest.cpp
  DEPS velmora_treasury_remesas_ui velmora_ledgrid velmora_demo velmora_core_testing Qt6::Test)
add_dependencies(treasury_remesas_ui_tests ledgrid)
target_compile_definitions(treasury_remesas_ui_tests PRIVATE LEDGRID_SO="$<TARGET_FILE:ledgrid>")
# The remittance window's posting into a real accounting database (window on the offscreen platform).
velmora_test(treasury_remesa_asiento_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RemesaAsientoTest.cpp
  DEPS velmora_treasury_contaremesas velmora_treasury_remremesa_ui velmora_treasury_remesa velmora_accounting_asientos
       velmora_ledgrid velmora_demo velmora_core_testing Qt6::Test)
add_dependencies(treasury_remesa_asiento_tests ledgrid)
target_compile_definitions(treasury_remesa_asiento_tests PRIVATE LEDGRID_SO="$<TARGET_FILE:ledgrid>")
