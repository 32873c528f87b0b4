# Helpers shared by every library of the project.

# Links with the fastest linker at hand, mold, else lld: both take GNU ld's
# options, and a link of the whole tree takes a fraction of ld.bfd's time.
find_program(DAVUD_MOLD mold)
find_program(DAVUD_LLD ld.lld)
if(DAVUD_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(DAVUD_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# GCC collects its garbage less often: its heap may double between
# collections, and none starts below 1 GB. The objects are the same bytes;
# the heavy compiler runs take a tenth less time for up to a third more
# memory (2.3 GB at most, for the largest test unity file).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options("SHELL:--param ggc-min-expand=100" "SHELL:--param ggc-min-heapsize=1048576")
endif()

add_library(davud_warnings INTERFACE)
target_compile_options(davud_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
# Production code also warns of a function with external linkage that no
# header declares: a file's own helpers belong in its anonymous namespace.
add_library(davud_production_warnings INTERFACE)
target_link_libraries(davud_production_warnings INTERFACE davud_warnings)
target_compile_options(davud_production_warnings INTERFACE -Wmissing-declarations)

# davud_library(<role> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library `davud_<role>` with public headers in include/; without
# SOURCES, a library of headers alone that lends its include/ folder.
function(davud_library role)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  string(REPLACE "-" "_" name "${role}")
  if(NOT A_SOURCES)
    add_library(davud_${name} INTERFACE)
    target_include_directories(davud_${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    set_property(GLOBAL APPEND PROPERTY DAVUD_LIBRARIES davud_${name})
    return()
  endif()
  add_library(davud_${name} STATIC ${A_SOURCES})
  target_include_directories(davud_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(davud_${name} PUBLIC ${A_DEPS} PRIVATE davud_production_warnings ${A_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY DAVUD_LIBRARIES davud_${name})
endfunction()

# davud_layer_rooms(<out> <readme>)
# The rooms of a README's layer table (the second cell of each row between
# <!-- layers --> and <!-- /layers -->), bottom floor first: the one list of
# rooms, which layers.includes reads as well. A room is named in backticks,
# a folder's trailing "/" dropped ("`./` + `cmd/`" are the rooms "." and "cmd").
function(davud_layer_rooms out readme)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme})
  file(READ ${readme} text)
  string(REGEX MATCH "<!-- layers -->.*<!-- /layers -->" table "${text}")
  string(REPLACE ";" "," table "${table}")
  string(REPLACE "\n" ";" rows "${table}")
  set(rooms)
  foreach(row IN LISTS rows)
    if(row MATCHES "^\\| *(layer|-)")
      continue()
    endif()
    if(row MATCHES "^\\|[^|]*\\|([^|]*)\\|")
      string(REGEX MATCHALL "`[^`]+`" names "${CMAKE_MATCH_1}")
      foreach(name IN LISTS names)
        string(REGEX REPLACE "^`(.*[^/])/?`$" "\\1" name "${name}")
        list(APPEND rooms ${name})
      endforeach()
    endif()
  endforeach()
  if(NOT rooms)
    message(FATAL_ERROR "${readme} has no layer table between <!-- layers --> and <!-- /layers -->")
  endif()
  set(${out} ${rooms} PARENT_SCOPE)
endfunction()

# Writes every library of davud_library() with its folder and the targets it
# links, one line each ("target|folder|dep;dep;..."), for the include check:
# a library's headers and sources may include only the libraries it lists.
function(davud_write_library_links file)
  get_property(libraries GLOBAL PROPERTY DAVUD_LIBRARIES)
  set(lines "")
  foreach(library IN LISTS libraries)
    get_target_property(folder ${library} SOURCE_DIR)
    get_target_property(links ${library} LINK_LIBRARIES)
    if(NOT links)
      set(links "")
    endif()
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${folder})
    string(APPEND lines "${library}|${folder}|${links}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${lines}")
endfunction()

# Tests see no X server unless they start their own: a toolkit finding DISPLAY
# unset tries ":0.0", which another test's short-lived Xvfb may hold, and ends
# the process when that server goes away. No server listens on the last number.
set(DAVUD_TEST_ENVIRONMENT "DISPLAY=:65535")

# The standard headers most sources of the project include, precompiled with
# the heavy library headers of a target.
set(DAVUD_PCH_STD_HEADERS <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <expected>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span> <sstream>
    <string> <string_view> <thread> <unordered_map> <utility> <variant> <vector>)

set(DAVUD_TEST_PCH_HEADERS ${CMAKE_CURRENT_LIST_DIR}/testing/scratch.h <gtest/gtest.h> <gmock/gmock.h>
    <nlohmann/json.hpp> ${DAVUD_PCH_STD_HEADERS})

# davud_precompile(<target> <header>...)
# With DAVUD_PCH, <target> precompiles the standard headers and <header>...:
# the library headers nearly every one of its compiler runs reads.
function(davud_precompile target)
  if(DAVUD_PCH)
    target_precompile_headers(${target} PRIVATE ${DAVUD_PCH_STD_HEADERS} ${ARGN})
  endif()
endfunction()

# davud_test_headers(<target> [<header>...])
# Every test source sees cmake/testing/scratch.h first. With DAVUD_PCH the
# target uses the precompiled headers of all test binaries (davud_test_pch,
# which starts with scratch.h), or, given <header>..., precompiles its own:
# the shared ones and those, for a binary of many sources that all read the
# same heavy headers of its library. A source whose options differ from
# those of the precompiled headers reads the same headers as text.
function(davud_test_headers target)
  if(DAVUD_PCH AND ARGN)
    target_precompile_headers(${target} PRIVATE ${DAVUD_TEST_PCH_HEADERS} ${ARGN})
  elseif(DAVUD_PCH)
    target_precompile_headers(${target} REUSE_FROM davud_test_pch)
  else()
    target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/cmake/testing/scratch.h)
  endif()
endfunction()

# davud_tests(<role> [TARGET <name>] SOURCES ... [DEPS ...] [PRECOMPILE <header>...])
# The GoogleTest binary of one library (davud_<role>_tests unless TARGET names
# another); every test case becomes a ctest test.
# Tests find fixtures through DAVUD_SOURCE_DIR and scratch space through
# DAVUD_TEST_TMP (a folder of the test process's own under the build tree).
function(davud_tests role)
  if(NOT DAVUD_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TARGET" "SOURCES;DEPS;PRECOMPILE" ${ARGN})
  string(REPLACE "-" "_" name "${role}")
  set(target davud_${name}_tests)
  if(A_TARGET)
    set(target ${A_TARGET})
  endif()
  add_executable(${target} ${A_SOURCES})
  set_property(GLOBAL APPEND PROPERTY DAVUD_TEST_BINARIES ${target})
  target_link_libraries(${target} PRIVATE davud_${name} ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main davud_warnings)
  target_link_libraries(${target} PRIVATE davud_testing)
  davud_test_headers(${target} ${A_PRECOMPILE})
  target_compile_definitions(${target} PRIVATE
    DAVUD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    "DAVUD_TEST_TMP=(::davud_testing::scratch_dir())")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT ${DAVUD_TEST_ENVIRONMENT})
endfunction()

# davud_tests_lock(<role> <resource> <regex> [TIMED])
# The tests of davud_<role>_tests whose names match <regex> share <resource>
# (ctest's RESOURCE_LOCK): ctest runs them one at a time and fills the other
# slots with other tests, where a lock taken inside the test would hold a
# slot idle while it waits. TIMED tests keep time with a server that runs
# without real-time priority; when ctest runs more tests than there are
# processors, each of them takes DAVUD_TEST_TIMED_SLOTS slots (scripts/test
# sets it), so that at most half as many tests as processors run beside
# one. The names are known only once the binary lists them, so ctest
# sets the lock after reading that list.
function(davud_tests_lock role resource regex)
  if(NOT DAVUD_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "TIMED" "" "" ${ARGN})
  string(REPLACE "-" "_" name "${role}")
  set(script "${CMAKE_CURRENT_BINARY_DIR}/davud_${name}_tests_${resource}_lock.cmake")
  file(WRITE "${script}"
    "set(DAVUD_LOCK_TESTS_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/davud_${name}_tests[1]_tests.cmake]==])\n"
    "set(DAVUD_LOCK_RESOURCE [==[${resource}]==])\n"
    "set(DAVUD_LOCK_PATTERN [==[${regex}]==])\n"
    "set(DAVUD_LOCK_TIMED ${A_TIMED})\n"
    "include([==[${PROJECT_SOURCE_DIR}/cmake/testing/resource_lock.cmake]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# The optimisation option of test programs' own code (see davud_quick_test_code).
# The ci preset takes -Og: a test unity file compiles in a quarter less time
# on one cold core than at -O1 (bench/ci-build/opt_pair.sh), and the tests run
# no longer, as they spend their time in the libraries and programs under test,
# which keep the build type's level.
set(DAVUD_TEST_OPTIMIZE "-O1" CACHE STRING "Optimisation option of test programs' own code")

# Scratch folders of test processes (see cmake/testing/scratch.h).
if(DAVUD_BUILD_TESTS)
  # ctest itself, before it starts any test, points HOME, the temporary folder
  # and the system's plug-in folders under the build tree and forgets the
  # settings folder and plug-in search lists of the caller's environment, so
  # that every test of every kind (scripts and pixel checks too) leaves the
  # machine's plug-ins, home and settings alone. GoogleTest binaries then move
  # into folders of their own process (scratch.cpp); started programs are
  # handed those (apps/davud-studio/tests/program_fixture.h).
  set(davud_test_root "${CMAKE_BINARY_DIR}/test-tmp/shared")
  file(MAKE_DIRECTORY "${davud_test_root}/home" "${davud_test_root}/tmp" "${davud_test_root}/system")
  file(WRITE "${CMAKE_BINARY_DIR}/test-environment.cmake"
    "set(ENV{HOME} \"${davud_test_root}/home\")\n"
    "set(ENV{TMPDIR} \"${davud_test_root}/tmp\")\n"
    "set(ENV{DAVUD_SYSTEM_PLUGIN_ROOT} \"${davud_test_root}/system\")\n"
    "set(ENV{MESA_SHADER_CACHE_DIR} \"${davud_test_root}/mesa-shader-cache\")\n"
    # 120 s before the presets' timeout of a test (hang_report.cpp).
    "set(ENV{DAVUD_TEST_HANG_REPORT_AFTER} 1080)\n"
    "file(MAKE_DIRECTORY \"${davud_test_root}/home\" \"${davud_test_root}/tmp\" \"${davud_test_root}/system\")\n"
    "foreach(name VST3_PATH CLAP_PATH DAVUD_CONFIG_DIR DAVUD_NO_PREFS DAVUD_PLUGINS DAVUD_CONTROL_ROOTS\n"
    "             XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME)\n"
    "  unset(ENV{\${name}})\n"
    "endforeach()\n")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
    "${CMAKE_BINARY_DIR}/test-environment.cmake")

  # Another maker's plug-ins (Debian's zam-plugins) for the tests that host
  # real ones, in the package scripts/setup pins into its cache folder.
  set(DAVUD_THIRD_PARTY_PLUGINS "$ENV{HOME}/.cache/davud/plugins/zam-plugins_4.1+ds-1_amd64.deb"
      CACHE FILEPATH "zam-plugins package of the tests that host another maker's plug-ins")
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(DAVUD_THIRD_PARTY_PLUGINS "$ENV{XDG_CACHE_HOME}/davud/plugins/zam-plugins_4.1+ds-1_amd64.deb"
        CACHE FILEPATH "" FORCE)
  endif()

  # Tests that need a display run under a virtual X server of their own
  # through this script rather than xvfb-run (see the script for why).
  set(DAVUD_XVFB_RUN ${CMAKE_CURRENT_LIST_DIR}/testing/xvfb_run.sh)

  add_library(davud_testing OBJECT ${CMAKE_CURRENT_LIST_DIR}/testing/scratch.cpp
                                   ${CMAKE_CURRENT_LIST_DIR}/testing/hang_report.cpp)
  target_include_directories(davud_testing INTERFACE ${CMAKE_CURRENT_LIST_DIR}/testing)

  add_test(NAME testing.xvfb_run_ends_a_stuck_server
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/testing/xvfb_run_test.sh ${DAVUD_XVFB_RUN})
  set_tests_properties(testing.xvfb_run_ends_a_stuck_server PROPERTIES TIMEOUT 60)

  # A process that hangs prints its own stacks and its child's, and aborts.
  add_executable(davud_hang_report_fixture ${CMAKE_CURRENT_LIST_DIR}/testing/hang_report_fixture.cpp)
  target_link_libraries(davud_hang_report_fixture PRIVATE davud_testing)
  add_test(NAME testing.hang_report COMMAND sh -c "$<TARGET_FILE:davud_hang_report_fixture> 2>&1; echo exit $?")
  set_tests_properties(testing.hang_report PROPERTIES
    ENVIRONMENT DAVUD_TEST_HANG_REPORT_AFTER=1 TIMEOUT 50
    PASS_REGULAR_EXPRESSION "still running after 1 s.*davud_hang_report_fixture.*hang_report_fixture_sleeps.*process [0-9]+: sleep 61.*end of the stacks.*exit 134"
    FAIL_REGULAR_EXPRESSION "no /usr/bin/gdb")

  # The precompiled headers every test binary uses, built once with the
  # options of test code (see davud_quick_test_code): GoogleTest's and
  # nlohmann json's headers take a few seconds to parse in every compiler run.
  if(DAVUD_PCH)
    add_library(davud_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/testing/pch_anchor.cpp)
    target_link_libraries(davud_test_pch PRIVATE GTest::gtest GTest::gmock davud_warnings)
    target_compile_options(davud_test_pch PRIVATE $<$<NOT:$<CONFIG:Debug>>:${DAVUD_TEST_OPTIMIZE}>)
    target_precompile_headers(davud_test_pch PRIVATE ${DAVUD_TEST_PCH_HEADERS})
  endif()
  target_compile_definitions(davud_testing PRIVATE DAVUD_TEST_TMP_BASE="${CMAKE_BINARY_DIR}/test-tmp")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/test-tmp")

  # Counts the allocations of a thread while armed: it replaces the global
  # operator new of the test binaries that link it, so only those that prove
  # the no-allocation rule of the render path do.
  add_library(davud_testing_alloc STATIC ${CMAKE_CURRENT_LIST_DIR}/testing/alloc_counter.cpp)
  target_include_directories(davud_testing_alloc PUBLIC ${CMAKE_CURRENT_LIST_DIR}/testing)

  # Counts the mutex locks of a thread while armed, the same way: it replaces
  # pthread_mutex_lock and pthread_mutex_trylock of the binaries that link it.
  add_library(davud_testing_locks STATIC ${CMAKE_CURRENT_LIST_DIR}/testing/lock_counter.cpp)
  target_include_directories(davud_testing_locks PUBLIC ${CMAKE_CURRENT_LIST_DIR}/testing)
  target_link_libraries(davud_testing_locks PRIVATE ${CMAKE_DL_LIBS})

  # The program's plug-in formats (its own list, compiled once more here), for
  # the tests that host plug-ins through the mixer: the libraries below the
  # program link no host.
  add_library(davud_testing_formats STATIC ${CMAKE_CURRENT_LIST_DIR}/testing/host_formats.cpp
              ${PROJECT_SOURCE_DIR}/apps/davud-studio/src/plugin_formats.cpp)
  target_include_directories(davud_testing_formats PUBLIC ${CMAKE_CURRENT_LIST_DIR}/testing
                             PRIVATE ${PROJECT_SOURCE_DIR}/apps/davud-studio/include)
  target_link_libraries(davud_testing_formats PUBLIC davud_plugin_formats
                        PRIVATE davud_clap_host davud_vst3_host davud_au_host davud_warnings)
endif()

# Test programs and the helper programs of tests are compiled for build speed:
# their own code at DAVUD_TEST_OPTIMIZE (GoogleTest's macros cost twice as long
# to compile at -O3), while the libraries under test keep the build type's
# optimisation. Without
# fast-math every level computes the same floating-point results. Called once,
# after every folder is added.
function(davud_quick_test_code dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    # The GoogleTest binaries, and the helper programs tests start (picture
    # makers, galleries, probes), whose every source is in a tests folder.
    set(test_code TRUE)
    if(NOT target MATCHES "_tests$")
      get_target_property(sources ${target} SOURCES)
      foreach(source ${sources})
        if(NOT source MATCHES "(^|/)tests/")
          set(test_code FALSE)
        endif()
      endforeach()
    endif()
    if(test_code)
      target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${DAVUD_TEST_OPTIMIZE}>)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder ${folders})
    davud_quick_test_code(${folder})
  endforeach()
endfunction()

set(DAVUD_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
# The optimisation option of fuzz targets and their instrumented libraries.
# The ci preset takes -Og: their unity files compile in a third less time
# than at -O1 (the video library's 29 s against 17 s on one core), and ctest
# runs each target for a set number of seconds whatever it costs a run.
set(DAVUD_FUZZ_OPTIMIZE "-O1" CACHE STRING "Optimisation option of fuzz targets and the libraries built for them")
set(DAVUD_FUZZ_COMPILE_OPTIONS ${DAVUD_FUZZ_SANITIZERS} -fsanitize-coverage=trace-cmp ${DAVUD_FUZZ_OPTIMIZE} -g1)

# davud_fuzz_library(<target> SOURCES ... [INCLUDES ...] [LIBS ...] [UNITY])
# Sources that several fuzz targets reach, compiled once the way a fuzz
# target compiles its own (sanitizers, traced comparisons) into a static
# library those targets list in LIBS: each pulls in only the objects it calls,
# and every byte of it stays instrumented.
function(davud_fuzz_library target)
  if(NOT DAVUD_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "UNITY" "" "SOURCES;INCLUDES;LIBS" ${ARGN})
  add_library(${target} STATIC EXCLUDE_FROM_ALL ${A_SOURCES})
  target_include_directories(${target} PUBLIC ${A_INCLUDES})
  target_link_libraries(${target} PUBLIC ${A_LIBS})
  target_compile_options(${target} PRIVATE ${DAVUD_FUZZ_COMPILE_OPTIONS})
  if(NOT A_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  endif()
endfunction()

# davud_fuzz_target(<target> TEST <name> MAX_LEN <bytes> SOURCES ...
#                   SEEDS <dir>... [SECONDS <n>] [RSS_MB <n>]
#                   [INCLUDES ...] [LIBS ...] [COMPILE_OPTIONS ...] [RUN_OPTIONS ...] [UNITY])
# A fuzz target: its sources built with g++'s AddressSanitizer and
# UndefinedBehaviorSanitizer, comparisons traced for libFuzzer's value
# profile, linked with clang's libFuzzer runtime. ctest runs it a few seconds
# from its seeds (SECONDS, 5 unless said); longer runs are done by hand.
# Without the runtime (libclang-rt-14-dev) the test is there and fails.
function(davud_fuzz_target target)
  if(NOT DAVUD_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "UNITY" "TEST;MAX_LEN;SECONDS;RSS_MB"
                        "SOURCES;SEEDS;INCLUDES;LIBS;COMPILE_OPTIONS;RUN_OPTIONS" ${ARGN})
  file(GLOB runtime /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a)
  if(NOT runtime)
    message(WARNING "libFuzzer runtime (libclang-rt-14-dev) not found: ${A_TEST} will fail")
    add_test(NAME ${A_TEST} COMMAND ${CMAKE_COMMAND} -E false)
    return()
  endif()
  list(GET runtime 0 runtime)
  if(NOT A_SECONDS)
    set(A_SECONDS 5)
  endif()
  if(NOT A_RSS_MB)
    set(A_RSS_MB 4096)
  endif()
  set(float_compares ${PROJECT_SOURCE_DIR}/cmake/testing/fuzz_float_compares.cpp)
  set_source_files_properties(${float_compares} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  add_executable(${target} ${A_SOURCES} ${float_compares})
  target_include_directories(${target} PRIVATE ${A_INCLUDES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} ${runtime})
  target_compile_options(${target} PRIVATE ${DAVUD_FUZZ_COMPILE_OPTIONS} ${A_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE ${DAVUD_FUZZ_SANITIZERS})
  if(NOT A_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  endif()
  set(scratch "${CMAKE_BINARY_DIR}/test-tmp/${A_TEST}")
  file(MAKE_DIRECTORY "${scratch}/corpus")
  list(TRANSFORM A_SEEDS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_test(NAME ${A_TEST}
    COMMAND ${target} -max_total_time=${A_SECONDS} -seed=1 -use_value_profile=1 -max_len=${A_MAX_LEN}
            -timeout=10 -rss_limit_mb=${A_RSS_MB} ${A_RUN_OPTIONS} -artifact_prefix=${scratch}/
            ${scratch}/corpus ${A_SEEDS})
  set_tests_properties(${A_TEST} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endfunction()
