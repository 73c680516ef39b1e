# The tests a sanitizer build runs: the engine, the table layer with its filters, the RTF reader
# and writer, the registry store, the CAPI message reader. Their executables are labelled
# "sanitize" and built by the target sanitizer_subset (scripts/test builds it in build-asan).
set(SERVALO_SANITIZER_SUBSET "^(engine_|btrieve_|richtext_|os_RegistryTest$|capi_MessageTest$)")
if(SERVALO_BUILD_TESTS AND NOT TARGET sanitizer_subset)
  add_custom_target(sanitizer_subset)
endif()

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

# Precompiled headers: one shared precompiled header per kind of target, built once by a holder
# target at the top of the tree (servalo_pch_<kind>) and reused by every library and test part
# of that kind; a program of its own (compiled as position-independent executable, not library)
# gets a precompiled header of the same headers for itself when its sources are more than one
# unity batch.
#   servalo_precompile(<target> <kind>)
#   std    the standard library (targets without Qt)
#   qtgui  std + Qt Core and Gui (targets that link Qt6::Gui but not Qt6::Widgets)
#   qt     qtgui + Qt Widgets
# GoogleTest stays out: from a precompiled header GCC no longer sees its assertion macros as
# system-header code and warns about their inner else.
# The holders are made by servalo_make_precompiled_headers() in the top-level CMakeLists.txt, after
# the tree-wide compile options, so that their flags are the ones every target compiles with.
# SERVALO_PRECOMPILED_HEADERS=OFF turns them off (for example to check that each file includes
# what it uses).
set(SERVALO_PCH_std
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <functional> <map> <memory> <mutex> <optional> <set> <stdexcept> <string> <string_view>
  <unordered_map> <utility> <vector>)
set(SERVALO_PCH_qtgui ${SERVALO_PCH_std}
  <QByteArray> <QCoreApplication> <QDate> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash>
  <QList> <QMap> <QObject> <QPointer> <QSaveFile> <QStandardPaths> <QString> <QStringList>
  <QTemporaryDir> <QTextStream> <QTimer> <QVariant> <QVector>
  <QColor> <QFont> <QFontMetrics> <QImage> <QPainter> <QTextCursor> <QTextDocument>)
set(SERVALO_PCH_qt ${SERVALO_PCH_qtgui}
  <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGridLayout> <QHBoxLayout> <QKeyEvent>
  <QLabel> <QLineEdit> <QPushButton> <QToolButton> <QVBoxLayout> <QWidget>)

function(servalo_make_precompiled_headers)
  if(NOT SERVALO_PRECOMPILED_HEADERS)
    return()
  endif()
  set(empty ${CMAKE_BINARY_DIR}/pch/empty.cpp)
  if(NOT EXISTS ${empty})
    file(WRITE ${empty} "")
  endif()
  foreach(kind IN ITEMS std qtgui qt)
    add_library(servalo_pch_${kind} OBJECT ${empty})
    target_precompile_headers(servalo_pch_${kind} PRIVATE ${SERVALO_PCH_${kind}})
  endforeach()
  target_link_libraries(servalo_pch_qtgui PRIVATE Qt6::Core Qt6::Gui)
  target_link_libraries(servalo_pch_qt PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets)
endfunction()

function(servalo_precompile target kind)
  if(NOT SERVALO_PRECOMPILED_HEADERS OR NOT TARGET servalo_pch_${kind})
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    # A program whose sources make one unity batch parses the headers once anyway: a header of
    # its own would cost more to precompile than it saves.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    list(LENGTH sources source_count)
    if(SERVALO_UNITY_BUILD AND NOT source_count GREATER SERVALO_UNITY_BATCH_SIZE)
      return()
    endif()
    target_precompile_headers(${target} PRIVATE ${SERVALO_PCH_${kind}})
  else()
    target_precompile_headers(${target} REUSE_FROM servalo_pch_${kind})
  endif()
endfunction()

# Test code is compiled with less optimisation than the code it tests (SERVALO_TEST_OPTIMIZATION,
# -O1 by default in the optimised build types): GoogleTest's assertion macros make large
# functions whose optimisation costs a third of a test unit's compile time and buys the test run
# nothing, since the time goes into the code under test. -O1 still defines __OPTIMIZE__, so the
# shared precompiled headers stay usable. Empty: the build type's own level.
set(SERVALO_TEST_OPTIMIZATION -O1 CACHE STRING "Optimisation of test code in the optimised build types (empty: as the rest)")
function(_servalo_test_optimization target)
  if(SERVALO_TEST_OPTIMIZATION AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${target} PRIVATE ${SERVALO_TEST_OPTIMIZATION})
  endif()
endfunction()

# Test programs record only the shared libraries they call into: each test case is a process of its
# own, and its start is mostly the dynamic loader mapping and relocating the libraries (a static
# internal library drags in every library that any of its objects might use).
function(_servalo_test_link target)
  target_link_options(${target} PRIVATE LINKER:--as-needed)
endfunction()

# servalo_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <label>] [TIMEOUT <s>]
#                   [FIXTURES <CTest fixture>] [PCH <kind>])
# GoogleTest cases registered with CTest case by case (each case runs in a process of its own, so
# a failure names its case).
# Inside a folder that has called servalo_gtest_program(<program>), <name> is an object library
# whose objects go into that folder's one test program; a source that an earlier test of the
# program already has (a common main, a fixture) is compiled once. Everything else done to
# <name> afterwards (compile definitions, include folders, AUTOMOC, add_dependencies) works as on
# a program of its own. Elsewhere <name> is a test program of its own.
# PCH chooses the precompiled header (see servalo_precompile): qt (the default) for tests that
# link Qt6::Widgets, qtgui for Qt without widgets, std without Qt, none for no precompiled header.
function(servalo_add_gtest name)
  if(NOT SERVALO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT;FIXTURES;PCH" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(NOT ARG_PCH)
    set(ARG_PCH ${SERVALO_GTEST_PCH})
  endif()
  if(NOT ARG_PCH)
    set(ARG_PCH qt)
  endif()
  list(LENGTH ARG_LABELS label_count)
  if(label_count GREATER 1)
    message(FATAL_ERROR "servalo_add_gtest(${name}): one label per test executable")
  endif()

  # A test joins the folder's program only when both are in the sanitizer subset or both are
  # not, so that the subset stays the same cases.
  set(program "${SERVALO_GTEST_PROGRAM}")
  if(program)
    set(in_subset OFF)
    set(program_in_subset OFF)
    if(name MATCHES "${SERVALO_SANITIZER_SUBSET}")
      set(in_subset ON)
    endif()
    if(program MATCHES "${SERVALO_SANITIZER_SUBSET}")
      set(program_in_subset ON)
    endif()
    if(NOT in_subset STREQUAL program_in_subset)
      set(program "")
    endif()
  endif()

  if(NOT program)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    _servalo_test_link(${name})
    servalo_precompile(${name} ${ARG_PCH})
    _servalo_test_optimization(${name})
    _servalo_discover_gtests(${name} "${ARG_TIMEOUT}" "${ARG_FIXTURES}" "${ARG_LABELS}")
    return()
  endif()

  get_property(taken GLOBAL PROPERTY SERVALO_GTEST_SOURCES_${program})
  set(sources)
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT abs IN_LIST taken)
      list(APPEND sources ${abs})
      list(APPEND taken ${abs})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY SERVALO_GTEST_SOURCES_${program} ${taken})
  add_library(${name} OBJECT ${sources})
  # PUBLIC, so that the program links what the test's objects need.
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} GTest::gtest Threads::Threads)
  servalo_precompile(${name} ${ARG_PCH})
  _servalo_test_optimization(${name})
  set_property(TARGET ${name} PROPERTY SERVALO_PCH_KIND ${ARG_PCH})
  target_link_libraries(${program} PRIVATE ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY SERVALO_GTEST_PARTS_${program} ${name})

  get_property(timeout GLOBAL PROPERTY SERVALO_GTEST_TIMEOUT_${program})
  if(NOT timeout OR ARG_TIMEOUT GREATER timeout)
    set_property(GLOBAL PROPERTY SERVALO_GTEST_TIMEOUT_${program} ${ARG_TIMEOUT})
  endif()
  if(ARG_FIXTURES)
    set_property(GLOBAL APPEND PROPERTY SERVALO_GTEST_FIXTURES_${program} ${ARG_FIXTURES})
  endif()
  if(ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY SERVALO_GTEST_LABELS_${program} ${ARG_LABELS})
  endif()
endfunction()

# servalo_gtest_program(<program> [PCH <kind>])
# One GoogleTest program for the folder: the servalo_add_gtest calls that follow in this folder
# and its sub-folders put their cases into it, so that the tree is linked once per folder rather
# than once per test. CTest still lists every case on its own. A test of its own main (one with
# a QApplication) brings it along; otherwise the program has GoogleTest's main. PCH is the
# folder's default precompiled header for its tests (see servalo_add_gtest).
function(servalo_gtest_program program)
  if(NOT SERVALO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "PCH" "" ${ARGN})
  set(SERVALO_GTEST_PROGRAM ${program} PARENT_SCOPE)
  set(SERVALO_GTEST_PCH ${ARG_PCH} PARENT_SCOPE)
  add_executable(${program})
  _servalo_test_link(${program})
  # GoogleTest's main comes from a static library: a test source's own main() wins over it.
  target_link_libraries(${program} PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  # The program's CTest properties are known when the folder is done.
  # (a deferred call's arguments are evaluated when it runs, hence the program name written in)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _servalo_finish_gtest_program [[${program}]])")
endfunction()

# How the parts of one program are compiled together. The properties in
# SERVALO_GTEST_PART_PROPERTIES must agree for two parts to share a unity library; what a part
# links, the folders it includes and its own definitions are joined instead (the program links
# every part's libraries anyway), so that a folder's test sources are compiled in batches even
# though each test names its own libraries. Two parts that define one macro differently stay
# apart, as does a part whose sources are compiled with options of their own.
set(SERVALO_GTEST_PART_PROPERTIES COMPILE_OPTIONS COMPILE_FEATURES AUTOUIC AUTORCC SERVALO_PCH_KIND)
set(SERVALO_GTEST_JOINED_PROPERTIES COMPILE_DEFINITIONS INCLUDE_DIRECTORIES LINK_LIBRARIES)

# The name of a compile definition (NAME=value or NAME).
function(_servalo_definition_name definition out)
  string(REGEX REPLACE "=.*" "" name "${definition}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

function(_servalo_finish_gtest_program program)
  get_property(parts GLOBAL PROPERTY SERVALO_GTEST_PARTS_${program})
  # The parts' sources go into the program in unity batches, so that GoogleTest's headers, the
  # fixtures and the inline code of the headers they use are compiled once a batch rather than
  # once a test source. A part that agrees with no other stays an object library of its own; the
  # others are left out of the build and their sources compiled by the group's library.
  set(groups)
  set(index 0)
  foreach(part IN LISTS parts)
    set(signature)
    foreach(property IN LISTS SERVALO_GTEST_PART_PROPERTIES)
      get_target_property(value ${part} ${property})
      string(APPEND signature "${property}=${value};")
    endforeach()
    get_target_property(definitions ${part} COMPILE_DEFINITIONS)
    if(NOT definitions)
      set(definitions)
    endif()
    # The first group of the same signature whose definitions do not contradict the part's.
    set(chosen "")
    foreach(group IN LISTS groups)
      if(NOT group_signature_${group} STREQUAL signature)
        continue()
      endif()
      set(clash OFF)
      foreach(definition IN LISTS definitions)
        _servalo_definition_name("${definition}" name)
        foreach(other IN LISTS group_definitions_${group})
          _servalo_definition_name("${other}" other_name)
          if(name STREQUAL other_name AND NOT definition STREQUAL other)
            set(clash ON)
          endif()
        endforeach()
      endforeach()
      if(NOT clash)
        set(chosen ${group})
        break()
      endif()
    endforeach()
    if(NOT chosen)
      math(EXPR index "${index} + 1")
      set(chosen ${index})
      list(APPEND groups ${chosen})
      set(group_signature_${chosen} "${signature}")
      set(group_parts_${chosen})
      set(group_definitions_${chosen})
    endif()
    list(APPEND group_parts_${chosen} ${part})
    list(APPEND group_definitions_${chosen} ${definitions})
    list(REMOVE_DUPLICATES group_definitions_${chosen})
  endforeach()
  set(index 0)
  foreach(group IN LISTS groups)
    list(LENGTH group_parts_${group} count)
    if(count EQUAL 1 OR NOT SERVALO_UNITY_BUILD)
      foreach(part IN LISTS group_parts_${group})
        target_sources(${program} PRIVATE $<TARGET_OBJECTS:${part}>)
        add_dependencies(${program} ${part})
      endforeach()
      continue()
    endif()
    math(EXPR index "${index} + 1")
    set(unity ${program}_parts${index})
    list(GET group_parts_${group} 0 first)
    set(sources)
    set(automoc OFF)
    foreach(property IN LISTS SERVALO_GTEST_JOINED_PROPERTIES)
      set(joined_${property})
    endforeach()
    foreach(part IN LISTS group_parts_${group})
      get_target_property(part_sources ${part} SOURCES)
      get_target_property(part_dir ${part} SOURCE_DIR)
      if(NOT part_sources)
        set(part_sources)
      endif()
      foreach(src IN LISTS part_sources)
        get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${part_dir})
        list(APPEND sources ${abs})
      endforeach()
      foreach(property IN LISTS SERVALO_GTEST_JOINED_PROPERTIES)
        get_target_property(value ${part} ${property})
        if(value)
          list(APPEND joined_${property} ${value})
        endif()
      endforeach()
      get_target_property(part_automoc ${part} AUTOMOC)
      if(part_automoc)
        set(automoc ON)
      endif()
      set_target_properties(${part} PROPERTIES EXCLUDE_FROM_ALL ON)
    endforeach()
    add_library(${unity} OBJECT ${sources})
    foreach(property IN LISTS SERVALO_GTEST_PART_PROPERTIES)
      get_target_property(value ${first} ${property})
      if(value AND NOT property STREQUAL "SERVALO_PCH_KIND")
        set_property(TARGET ${unity} PROPERTY ${property} "${value}")
      endif()
    endforeach()
    foreach(property IN LISTS SERVALO_GTEST_JOINED_PROPERTIES)
      list(REMOVE_DUPLICATES joined_${property})
      if(joined_${property})
        set_property(TARGET ${unity} PROPERTY ${property} "${joined_${property}}")
      endif()
    endforeach()
    set_property(TARGET ${unity} PROPERTY AUTOMOC ${automoc})
    get_target_property(kind ${first} SERVALO_PCH_KIND)
    servalo_precompile(${unity} ${kind})
    set_target_properties(${unity} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${SERVALO_UNITY_BATCH_SIZE})
    target_sources(${program} PRIVATE $<TARGET_OBJECTS:${unity}>)
    add_dependencies(${program} ${unity})
  endforeach()
  # Whatever a part waits for (a helper program, a stand-in library) the tests need as well.
  foreach(part IN LISTS parts)
    get_target_property(deps ${part} MANUALLY_ADDED_DEPENDENCIES)
    if(deps)
      add_dependencies(${program} ${deps})
    endif()
  endforeach()
  get_property(timeout GLOBAL PROPERTY SERVALO_GTEST_TIMEOUT_${program})
  get_property(fixtures GLOBAL PROPERTY SERVALO_GTEST_FIXTURES_${program})
  get_property(labels GLOBAL PROPERTY SERVALO_GTEST_LABELS_${program})
  if(NOT timeout)
    set(timeout 300)
  endif()
  list(REMOVE_DUPLICATES fixtures)
  list(REMOVE_DUPLICATES labels)
  list(LENGTH labels label_count)
  if(label_count GREATER 1)
    message(FATAL_ERROR "servalo_gtest_program(${program}): its tests have different labels (${labels})")
  endif()
  _servalo_discover_gtests(${program} "${timeout}" "${fixtures}" "${labels}")
endfunction()

function(_servalo_discover_gtests name timeout fixtures labels)
  if(name MATCHES "${SERVALO_SANITIZER_SUBSET}")
    add_dependencies(sanitizer_subset ${name})
    list(APPEND labels sanitize)
  endif()
  # the discovery hands the properties on as a plain list, where a second label would break it
  list(LENGTH labels label_count)
  if(label_count GREATER 1)
    message(FATAL_ERROR "servalo_add_gtest(${name}): one label per test executable")
  endif()
  set(fixture_properties)
  if(fixtures)
    set(fixture_properties FIXTURES_REQUIRED ${fixtures})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${timeout}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ${fixture_properties}
               LABELS "${labels}")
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
# without libFuzzer reports it as skipped. A run that finished without a finding and then met
# LeakSanitizer's own fatal error at exit passes with a note (cmake/FuzzVerdict.sh).
function(servalo_add_fuzz_test name)
  if(NOT SERVALO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "PROJECT;TARGET;SEEDS;SECONDS" "OPTIONS;CONFIGURE" ${ARGN})
  # How RunFuzz.sh tells a finding from the leak checker's own failure at exit: once, beside the
  # first fuzz test.
  get_property(verdict_test GLOBAL PROPERTY SERVALO_FUZZ_VERDICT_TEST)
  if(NOT verdict_test)
    set_property(GLOBAL PROPERTY SERVALO_FUZZ_VERDICT_TEST ON)
    add_test(NAME fuzz_verdict COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/tests/FuzzVerdictTest.sh)
    set_tests_properties(fuzz_verdict PROPERTIES TIMEOUT 60)
  endif()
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
  # Among the longest tests (it builds its target first): started early, so that a parallel run
  # does not end waiting for it alone.
  set_tests_properties(${name} PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77 LABELS fuzz COST 60)
  if(ARG_CONFIGURE)
    # Handed to the fuzz project's configure step (for example where a library of this build lies).
    list(JOIN ARG_CONFIGURE "|" configure)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "SERVALO_FUZZ_CONFIGURE=${configure}")
  endif()
endfunction()
