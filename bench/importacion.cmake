# Reading a workbook's first sheet for the spreadsheet import (timed tool): a given .xls, .xlsx
# or .ods file, or an .xlsx of ROWS rows written for the run.
pkg_check_modules(BENCH_XLSXWRITER IMPORTED_TARGET xlsxwriter)
if(BENCH_XLSXWRITER_FOUND)
  add_executable(velmora-hoja-bench ${CMAKE_CURRENT_LIST_DIR}/hoja_bench.cpp)
  target_link_libraries(velmora-hoja-bench PRIVATE velmora_core PkgConfig::BENCH_XLSXWRITER)
endif()
