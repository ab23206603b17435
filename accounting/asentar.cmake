# Entry builders of stored documents and the safe posting of invoices (intent, write-back,
# repair), with the queries of what is still to post; the local accounting database of the
# first run and the demo company (ContabilidadLocal.h).
velmora_library(accounting_asientos
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AsentarFacturas.cpp ${CMAKE_CURRENT_LIST_DIR}/AsentarConta.cpp ${CMAKE_CURRENT_LIST_DIR}/ReparaIntentos.cpp
          ${CMAKE_CURRENT_LIST_DIR}/AsentarTesoreria.cpp ${CMAKE_CURRENT_LIST_DIR}/AsentarRemesas.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ContabilidadLocal.cpp
  DEPS velmora_accounting velmora_ledgrid velmora_core velmora_db Qt6::Core velmora_base velmora_platform)
