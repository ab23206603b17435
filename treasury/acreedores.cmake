# Creditors and suppliers: a library of its own, so the SEPA code keeps clear of the database.
velmora_library(treasury_acreedores
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Acreedores.cpp ${CMAKE_CURRENT_LIST_DIR}/AcreedoresListados.cpp
  DEPS velmora_masterdata velmora_core velmora_db velmora_accounting Qt6::Core velmora_base velmora_platform)
