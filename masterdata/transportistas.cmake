# Carriers: the carrier with its contacts, addresses and bank accounts, vehicles and drivers,
# the list, search, delete and copy to another company.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Transportistas.cpp)
# The carriers listing.
list(APPEND FOLDER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TransportistasListados.cpp)
