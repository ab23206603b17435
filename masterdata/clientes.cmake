# Customers: the customer with its contacts, bank accounts, addresses and loading-company links,
# the list, search, delete and copy to another company.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Clientes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClienteRiesgo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReglasTerceros.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModuloTercero.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListadoTerceros.cpp)
# The EU member-state test of the VAT class.
list(APPEND FOLDER_DEPS velmora_accounting)
