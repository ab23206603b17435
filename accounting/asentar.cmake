# Entry builders of stored documents and the safe posting of invoices (intent, write-back,
# repair), with the queries of what is still to post.
velmora_library(accounting_asientos
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AsentarFacturas.cpp ${CMAKE_CURRENT_LIST_DIR}/AsentarConta.cpp
          ${CMAKE_CURRENT_LIST_DIR}/AsentarTesoreria.cpp ${CMAKE_CURRENT_LIST_DIR}/AsentarRemesas.cpp
  DEPS velmora_accounting velmora_core velmora_db Qt6::Core velmora_base velmora_platform)
