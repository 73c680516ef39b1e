# The tests a sanitizer build runs: the engine, the table layer with its filters, the RTF reader
# and writer, the registry store. Their executables are labelled "sanitize" and built by the
# target sanitizer_subset (scripts/test builds it in build-asan).
set(SERVALO_SANITIZER_SUBSET "^(engine_|btrieve_|richtext_|os_RegistryTest$)")
if(SERVALO_BUILD_TESTS AND NOT TARGET sanitizer_subset)
  add_custom_target(sanitizer_subset)
endif()

# servalo_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <label>] [TIMEOUT <s>]
#                   [FIXTURES <CTest fixture>])
# One GoogleTest executable registered with CTest case by case.
# A short run of a benchmark program on a small data set, so that CI notices when one stops
# working. Its figures mean nothing at that size; nothing is compared.
function(servalo_add_bench_smoke target)
  if(NOT SERVALO_BUILD_TESTS OR NOT TARGET ${target})
    return()
  endif()
  cmake_parse_arguments(ARG "" "FIXTURES" "ARGS" ${ARGN})
  add_test(NAME ${target}_smoke COMMAND ${target} ${ARG_ARGS})
  set_tests_properties(${target}_smoke PROPERTIES LABELS bench TIMEOUT 300
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_FIXTURES)
    set_tests_properties(${target}_smoke PROPERTIES FIXTURES_REQUIRED ${ARG_FIXTURES})
  endif()
endfunction()

function(servalo_add_gtest name)
  if(NOT SERVALO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT;FIXTURES" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(name MATCHES "${SERVALO_SANITIZER_SUBSET}")
    add_dependencies(sanitizer_subset ${name})
    list(APPEND ARG_LABELS sanitize)
  endif()
  # the discovery hands the properties on as a plain list, where a second label would break it
  list(LENGTH ARG_LABELS label_count)
  if(label_count GREATER 1)
    message(FATAL_ERROR "servalo_add_gtest(${name}): one label per test executable")
  endif()
  set(fixtures)
  if(ARG_FIXTURES)
    set(fixtures FIXTURES_REQUIRED ${ARG_FIXTURES})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ${fixtures}
               LABELS "${ARG_LABELS}")
endfunction()

# servalo_add_qtest(<name> SOURCES <files...> LIBS <targets...>)
# One Qt Test executable as one CTest test (GUI tests, offscreen).
function(servalo_add_qtest name)
  if(NOT SERVALO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# servalo_add_fuzz_test(<test name> PROJECT <dir> TARGET <target> SEEDS <dir> [SECONDS <n>]
#                       [CONFIGURE <cmake arguments...>] [OPTIONS <libFuzzer options...>])
# A short libFuzzer run as a CTest test. The target is built by the test itself with clang in a
# build folder of its own from the stand-alone CMake project in PROJECT, so that the normal build
# stays with whatever compiler it has; without clang the test is not registered, and a clang
# without libFuzzer reports it as skipped.
function(servalo_add_fuzz_test name)
  if(NOT SERVALO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "PROJECT;TARGET;SEEDS;SECONDS" "OPTIONS;CONFIGURE" ${ARGN})
  find_program(SERVALO_CLANGXX NAMES clang++ clang++-14)
  if(NOT SERVALO_CLANGXX)
    return()
  endif()
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  add_test(NAME ${name}
    COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/RunFuzz.sh ${SERVALO_CLANGXX} ${ARG_PROJECT} ${ARG_TARGET}
            ${CMAKE_CURRENT_BINARY_DIR}/${name}-build ${ARG_SEEDS} ${ARG_SECONDS} ${CMAKE_GENERATOR}
            ${ARG_OPTIONS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77 LABELS fuzz)
  if(ARG_CONFIGURE)
    # Handed to the fuzz project's configure step (for example where a library of this build lies).
    list(JOIN ARG_CONFIGURE "|" configure)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "SERVALO_FUZZ_CONFIGURE=${configure}")
  endif()
endfunction()
