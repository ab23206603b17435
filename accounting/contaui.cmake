# The layout and the run the batch posting windows share (velmora_accounting_disenoconta).
velmora_library(accounting_disenoconta
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/DisenoConta.cpp
  DEPS velmora_widgets velmora_core Qt6::Widgets)
# The batch posting windows of issued and received invoices.
velmora_library(accounting_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/ContaFacturas.cpp ${CMAKE_CURRENT_LIST_DIR}/ui/ReenlaceAsientos.cpp
  DEPS velmora_accounting_disenoconta velmora_accounting_asientos velmora_sales velmora_core_ui velmora_widgets velmora_core Qt6::Widgets)
# The accounting settings of the session's company and the sub-account windows, on the
# library's own modules (velmora_ledgrid) and the accounting database.
velmora_library(accounting_subcuentas_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/ConfigContable.cpp ${CMAKE_CURRENT_LIST_DIR}/ui/Subcuenta.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ui/LocCodigoEnlace.cpp ${CMAKE_CURRENT_LIST_DIR}/ui/EmpresasCambioNivelDesglose.cpp
  DEPS velmora_ledgrid velmora_accounting velmora_core_ui velmora_widgets velmora_core Qt6::Widgets)
# The tax agency's test server, trusted roots and the import of a company's certificate.
velmora_library(accounting_sii_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/ConexionSII.cpp
  DEPS velmora_accounting_sii velmora_core velmora_widgets Qt6::Widgets)
