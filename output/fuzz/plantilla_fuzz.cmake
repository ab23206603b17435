# The template reader is compiled into the fuzzer itself.
velmora_fuzz_target(plantilla_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plantilla_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/../ReportTemplate.cpp
  DEPS velmora_output)
# qpdf's JSON.hh (a vector of its own incomplete class) does not compile with clang 14 as C++20;
# the files that include it are built as C++17 there.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../VelJPGToPDF.cpp PROPERTIES COMPILE_OPTIONS -std=gnu++17)
endif()
