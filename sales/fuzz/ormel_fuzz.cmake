# The import's conversions are compiled into the fuzzer itself.
velmora_fuzz_target(ormel_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ormel_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/../ImportacionFacturas.cpp
  DEPS velmora_sales)
