# Remittances: data module, SEPA files (validated with libxml2 against the official schemas),
# window, the remittance built from due dates, and the progress helper.
velmora_test(treasury_remesa_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RemesaTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RemesaVentanaTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SepaSchemaValidator.cpp
  DEPS velmora_treasury_remremesa_ui velmora_treasury_remesa velmora_core_testing velmora_demo Qt6::Test PkgConfig::SEPA_LIBXML2)
