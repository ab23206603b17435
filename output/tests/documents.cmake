velmora_test(output_documents_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DocumentosTest.cpp
  DEPS velmora_output velmora_demo)

velmora_test(output_documents_ui_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DocumentosVentanasTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MailTestServers.cpp
  DEPS velmora_output_ui velmora_demo velmora_core_testing Qt6::Test)

velmora_test(output_scan_batch_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/EscaneoMultipleTest.cpp
  DEPS velmora_output velmora_demo)

velmora_test(output_scan_window_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/EscaneoMultipleVentanaTest.cpp
  DEPS velmora_output_ui velmora_demo velmora_core_testing Qt6::Test)

# The documents frame pointed at a document that is saved (or not) with its rows.
velmora_test(output_documents_document_ui_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FrameDocumentosDocumentoTest.cpp
  DEPS velmora_output_ui velmora_demo velmora_core_testing Qt6::Test)
