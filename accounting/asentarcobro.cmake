# The safe posting of an issued invoice's collection (intent, write-back, repair).
cmake_language(DEFER CALL target_sources velmora_accounting_asientos PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AsentarCobroFactura.cpp)
