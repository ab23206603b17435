# The workbook readers are compiled into the fuzzer itself; the .xls helper (FreeXL, outside the
# sanitizers) is built beside the fuzzer's tree (lib/velmora) as it is beside the program.
velmora_fuzz_target(hoja_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hoja_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/../HojaCalculo.cpp
  DEPS velmora_xml velmora_platform velmora_base PkgConfig::IMPORT_LIBZIP Qt6::Core)
add_dependencies(hoja_fuzz velmora-lee-xls)
