# Carriers: the carrier with its contacts, addresses and bank accounts, vehicles and drivers,
# the list, search, delete and copy to another company.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Transportistas.cpp)
# The carriers listing.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TransportistasListados.cpp)
# The accounting-link library as the data modules use it (loaded at run time).
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/EnlaceContable.cpp)
list(APPEND FOLDER_DEPS velmora_accounting)
