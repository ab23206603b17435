# The template reader is compiled into the fuzzer itself.
velmora_fuzz_target(plantilla_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plantilla_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/../ReportTemplate.cpp
  DEPS velmora_output)
