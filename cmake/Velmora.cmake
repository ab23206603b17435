# Build helpers shared by every folder.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets PrintSupport Test)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_library(FBCLIENT_LIBRARY NAMES fbclient REQUIRED)
find_path(FBCLIENT_INCLUDE_DIR firebird/Interface.h REQUIRED)
add_library(Firebird::fbclient UNKNOWN IMPORTED)
set_target_properties(Firebird::fbclient PROPERTIES
  IMPORTED_LOCATION ${FBCLIENT_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${FBCLIENT_INCLUDE_DIR})
find_package(GTest REQUIRED)
include(GoogleTest)

set(CMAKE_AUTOMOC ON)

set(VELMORA_SHARED_DIR "${CMAKE_SOURCE_DIR}/../shared" CACHE PATH "Shared schemas and fixtures")
set(VELMORA_SCHEMA_DIR "${CMAKE_SOURCE_DIR}/schema")

# velmora_library(<name> SOURCES ... [DEPS ...])
# Static library target velmora_<name>; include root is the repository.
function(velmora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(velmora_${name} STATIC ${ARG_SOURCES})
  target_include_directories(velmora_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(velmora_${name} PUBLIC ${ARG_DEPS})
endfunction()

# velmora_test(<name> [NO_DATABASE | EMBEDDED_ONLY | SERVER_ONLY] SOURCES ... [DEPS ...])
# A GoogleTest binary; the shared test main pins the locale and, unless NO_DATABASE, prepares
# the embedded Firebird engine (tests of code that never opens a database do not link it).
# A database test binary runs twice: on the embedded engine, and through the run's private
# Firebird server with ".server" after each test name. EMBEDDED_ONLY: binaries that open no
# database through testsupport::TestDatabase; SERVER_ONLY: tests of the server itself.
set(VELMORA_TEST_SERVER_DIR "${CMAKE_BINARY_DIR}/test-server")
# Binaries named in cmake/date-sensitive-tests.txt get the label "fecha".
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/date-sensitive-tests.txt VELMORA_DATE_TESTS REGEX "^[a-z]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/date-sensitive-tests.txt)
function(velmora_test name)
  cmake_parse_arguments(ARG "NO_DATABASE;EMBEDDED_ONLY;SERVER_ONLY" "" "SOURCES;DEPS" ${ARGN})
  set(_labels)
  if(name IN_LIST VELMORA_DATE_TESTS)
    set(_labels LABELS fecha)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_NO_DATABASE)
    set(_main velmora_testmain_plain)
  else()
    set(_main velmora_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ${_main} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELMORA_SHARED_DIR="${VELMORA_SHARED_DIR}"
    VELMORA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  # The discovery flattens a property's list, so each run gets one variable only; the test main
  # pins the platform (offscreen) and the locale (es_ES), and TestDatabase knows the build folder.
  if(NOT ARG_SERVER_ONLY)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 ${_labels})
  endif()
  if(NOT ARG_NO_DATABASE AND NOT ARG_EMBEDDED_ONLY)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      TEST_SUFFIX .server
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "VELMORA_TEST_SERVER=${VELMORA_TEST_SERVER_DIR}"
                 FIXTURES_REQUIRED velmora_firebird_server
                 TIMEOUT 300 ${_labels})
  endif()
endfunction()

# velmora_folder(<name> [DEPS ...])
# A subsystem folder whose logic sources come from list files <folder>/*.cmake (each appends to
# FOLDER_SOURCES / FOLDER_DEPS) and whose tests come from <folder>/tests/*.cmake. A macro, so the
# list files share the folder's scope. Every folder links the values and the platform layer; a
# folder that opens databases names velmora_db among its DEPS.
macro(velmora_folder name)
  set(FOLDER_SOURCES)
  set(FOLDER_DEPS Qt6::Core velmora_base velmora_platform ${ARGN})
  file(GLOB _velmora_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _velmora_lists)
  foreach(_velmora_list IN LISTS _velmora_lists)
    include(${_velmora_list})
  endforeach()
  if(FOLDER_SOURCES)
    velmora_library(${name} SOURCES ${FOLDER_SOURCES} DEPS ${FOLDER_DEPS})
    file(GLOB _velmora_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cmake)
    list(SORT _velmora_tests)
    foreach(_velmora_test IN LISTS _velmora_tests)
      include(${_velmora_test})
    endforeach()
    if(VELMORA_FUZZ)
      file(GLOB _velmora_fuzz CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cmake)
      foreach(_velmora_f IN LISTS _velmora_fuzz)
        include(${_velmora_f})
      endforeach()
    endif()
  endif()
endmacro()

# libFuzzer targets, built only with clang and -DVELMORA_FUZZ=ON (never in CI). A folder's
# fuzz/*.cmake files are read after its library, so they can compile its sources
# (${FOLDER_SOURCES}) into the fuzzer, where libFuzzer sees their coverage.
option(VELMORA_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(VELMORA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VELMORA_FUZZ needs clang (libFuzzer)")
endif()

# velmora_fuzz_target(<name> SOURCES ... [DEPS ...])
function(velmora_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # Undefined behaviour is a finding like a crash: the first one stops the run.
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
