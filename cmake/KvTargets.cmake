# Helpers that give every target of ours the same warnings, visibility and output folder.

# Warnings are errors only where asked (build.sh and CI turn KV_WERROR on): a user's or a packager's own
# build, of any build type and with any compiler, never stops on a warning a newer compiler invents.
option(KV_WERROR "Treat compiler warnings as errors (build.sh and CI)" OFF)
set(KV_WARNINGS -Wall -Wextra)
if(KV_WERROR)
  list(APPEND KV_WARNINGS -Werror)
endif()
list(APPEND KV_WARNINGS -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports false -Wrestrict overlaps inside libstdc++'s std::string at -O2 (GCC bug 105329).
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

# The shared sample files some tests read (real files of many formats, never copied into the repository):
# by default beside the checkout, or beside the folder of worktrees that holds it.
set(KV_SAMPLES_DIR "" CACHE PATH "Folder of the shared sample files the tests read")
if(NOT KV_SAMPLES_DIR)
  foreach(candidate ${CMAKE_SOURCE_DIR}/../shared/fixtures/samples ${CMAKE_SOURCE_DIR}/../../shared/fixtures/samples)
    get_filename_component(candidate ${candidate} ABSOLUTE)
    if(IS_DIRECTORY ${candidate})
      set(KV_SAMPLES_DIR ${candidate} CACHE PATH "Folder of the shared sample files the tests read" FORCE)
      break()
    endif()
  endforeach()
endif()

# The sanitizers' way of reporting (in the sanitizer build), for every test process. Leaks inside libraries
# that are not ours (named in tests/lsan.supp, one file for every test) are not reported; ours always are.
# The runtime does not intercept __tls_get_addr: in a process that loads libraries at run time (the plug-ins)
# that interception makes LeakSanitizer's tracer crash at exit on some machines, every time (GCC 12's
# runtime); without it the leak check still runs, and a leak is still reported.
set(KV_SANITIZER_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")

# The tools that make file systems on image files (mkfs.fat, mkntfs, sfdisk) live in the system folders,
# which a normal user's PATH leaves out: every test looks for them there too, after the user's own PATH, so a
# normal user's run makes its fixtures as root's does.
set(KV_TEST_PATH "PATH=path_list_append:/usr/sbin;PATH=path_list_append:/sbin")

# What every test process gets: the program folder, the source and sample folders, and the sanitizers' options.
set(KV_TEST_ENVIRONMENT
  "KELVANE_PROGRAM_DIR=${KV_BIN_DIR}"
  "KV_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  ${KV_SANITIZER_ENVIRONMENT})
if(KV_SAMPLES_DIR)
  list(APPEND KV_TEST_ENVIRONMENT "KV_SAMPLES_DIR=${KV_SAMPLES_DIR}")
endif()

# kv_test(name SOURCES... [LIBS libs...]): one GoogleTest binary registered with CTest.
# Tests run with the build's bin/ as the program folder; their main (tests/test_main.cpp, kv_test_main) gives
# each process an empty drive table and a configuration folder of its own.
function(kv_test name)
  cmake_parse_arguments(KT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${KT_SOURCES} ${KT_UNPARSED_ARGUMENTS})
  kv_target_defaults(${name})
  target_link_libraries(${name} PRIVATE GTest::gtest kv_test_main ${KT_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # The test code itself is not optimised: the libraries under test keep the build type's optimisation, and
  # the tests' large bodies compile several times faster at -O0.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O0>)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  include(GoogleTest)
  # Listing the tests runs the binary at build time, which a loaded machine (sanitizers, two cores) may make slow.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 300 TEST_LIST ${name}_TESTS)
  # gtest_discover_tests passes its PROPERTIES through several list expansions, which cut an ENVIRONMENT of
  # more than one variable down to the first. The discovered tests get theirs from a script CTest reads
  # after the discovery's own, where the list stays one argument.
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(CONFIGURE OUTPUT ${script} CONTENT [=[
if(@name@_TESTS)
  set_tests_properties(${@name@_TESTS} PROPERTIES ENVIRONMENT "@KV_TEST_ENVIRONMENT@"
                       ENVIRONMENT_MODIFICATION "@KV_TEST_PATH@")
endif()
]=] @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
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
  # `fuzzers` builds every fuzz target and only what they link (build.sh builds no more in the fuzz build).
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
endfunction()
