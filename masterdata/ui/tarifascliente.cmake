# The customer's tariff page, line dialogs and printing; loading and unloading companies.
list(APPEND MASTERDATA_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/VentanasTarifasCliente.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VentanasEmpCargaDescarga.cpp)
