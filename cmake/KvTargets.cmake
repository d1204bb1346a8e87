# Helpers that give every target of ours the same warnings, visibility and output folder.

set(KV_WARNINGS -Wall -Wextra -Werror -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter)
# GCC 12 reports false -Wrestrict overlaps inside libstdc++'s std::string at -O2 (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND KV_WARNINGS -Wno-restrict)
endif()

# Compile options for code we write (not for generated or third-party code).
function(kv_target_defaults target)
  target_compile_options(${target} PRIVATE ${KV_WARNINGS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/include)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# Libraries bind their own symbols first (salvor and the plug-ins export equal names) and leave nothing
# undefined. The fuzz build's sanitizer runtime lives in the executable, so there undefined symbols are
# allowed.
function(kv_link_defaults target)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
  if(NOT KV_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# kv_shared_library(name SOURCES...): a linked shared library (lib<name>.so).
function(kv_shared_library name)
  add_library(${name} SHARED ${ARGN})
  kv_target_defaults(${name})
  kv_link_defaults(${name})
endfunction()

# kv_module(name SOURCES...): a library loaded by name from the program folder (<name>.so, no lib prefix).
function(kv_module name)
  add_library(${name} SHARED ${ARGN})
  kv_target_defaults(${name})
  set_target_properties(${name} PROPERTIES PREFIX "")
  kv_link_defaults(${name})
endfunction()

# kv_test(name SOURCES... [LIBS libs...]): one GoogleTest binary registered with CTest.
# Tests run with the build's bin/ as the program folder.
function(kv_test name)
  cmake_parse_arguments(KT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${KT_SOURCES} ${KT_UNPARSED_ARGUMENTS})
  kv_target_defaults(${name})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${KT_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  include(GoogleTest)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KELVANE_PROGRAM_DIR=${KV_BIN_DIR};KV_SOURCE_DIR=${CMAKE_SOURCE_DIR};KV_SAMPLES_DIR=${CMAKE_SOURCE_DIR}/../shared/fixtures/samples;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# kv_fuzzer(name SOURCE LIBS...): a libFuzzer target, built only with KV_FUZZ (clang).
function(kv_fuzzer name source)
  if(NOT KV_FUZZ)
    return()
  endif()
  add_executable(${name} ${source})
  kv_target_defaults(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
