# Shared build rules: warnings, sanitizers and the one-library-per-module pattern.

if(CMAKE_CXX_COMPILER_LAUNCHER STREQUAL "")
  unset(CMAKE_CXX_COMPILER_LAUNCHER)
endif()
find_program(KF_CCACHE ccache)
if(KF_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${KF_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KF_CCACHE})
endif()

add_library(kf_warnings INTERFACE)
target_compile_options(kf_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wnon-virtual-dtor
  -Wno-missing-field-initializers>
  $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wshadow=local>)

# No thread_local of ours needs dynamic initialisation, so other units may reach them directly
# (the collector's owner stack is read by every value store).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-extern-tls-init>)
endif()

set(KF_SAN_FLAGS "")
if(KF_SANITIZE STREQUAL "address")
  set(KF_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  set(KF_REPLACE_NEW OFF CACHE BOOL "" FORCE)
elseif(KF_SANITIZE STREQUAL "thread")
  set(KF_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  set(KF_REPLACE_NEW OFF CACHE BOOL "" FORCE)
elseif(NOT KF_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KF_SANITIZE must be empty, address or thread")
endif()
if(KF_SAN_FLAGS)
  add_compile_options(${KF_SAN_FLAGS})
  add_link_options(${KF_SAN_FLAGS})
endif()


# Unity builds merge a test program's sources into a few translation units, so the test framework
# and shared headers are parsed, and their inline code generated, once per batch instead of once
# per file (under the sanitizers a batch costs a third of its files built one by one). Names at file scope must therefore be unique
# within a program: a test file whose helpers would collide keeps its code in a namespace named
# after the file.
option(KF_UNITY "Build test programs as unity builds" ON)
set(KF_UNITY_BATCH 8 CACHE STRING "Sources per unity translation unit")
# A test program's batches are larger: most of a batch's compile is the inline code of the test
# framework and of the shared harness headers, generated again in every batch that uses it (under
# ASan one batch of 32 sources takes 60 to 70 % of the CPU time of four batches of 8; at 64 a
# batch takes longer than two of 32). See kf_test_unity.
set(KF_UNITY_TEST_BATCH 32 CACHE STRING "Sources per unity translation unit of a test program")
# The module libraries too (the sanitizer and fuzz presets): a tree built from nothing each time
# has no use for the finer rebuilds of one source at a time, and a batch parses the shared
# headers once.
option(KF_UNITY_LIBS "Build the module libraries as unity builds" OFF)
# Library sources built apart even then: their file-scope names meet a neighbour's in a batch.
include(${CMAKE_CURRENT_LIST_DIR}/kf_sources.cmake)
kf_unity_libs_apart(
  src/audio/OggAudio.cpp
  src/audio/al/Output.cpp
  src/audio/al/device_wav.cpp
  src/audio/al/effects/TremoloEffect.cpp
  src/audio/builtins_buffersound.cpp
  src/audio/builtins_emitters.cpp
  src/drawing/sprites/CSpriteDraw.cpp
  src/drawing/fonts/GlyphCache.cpp
  src/drawing/skeleton/SkeletonParts.cpp
  src/drawing/vectorsprite/VectorSprite.cpp
  src/drawing/vectorsprite/VectorSpriteDraw.cpp
  src/drawing/sprites/builtins_drawsprite.cpp
  src/drawing/fonts/builtins_font.cpp
  src/drawing/fonts/builtins_font_asset.cpp
  src/drawing/skeleton/builtins_skeleton.cpp
  src/drawing/sprites/builtins_sprite.cpp
  src/drawing/sprites/builtins_sprite_asset.cpp
  src/drawing/sprites/builtins_sprite_runtime.cpp
  src/drawing/builtins_surface.cpp
  src/drawing/builtins_window.cpp
  src/graphics/display/DisplayModes.cpp
  src/graphics/display/ViewMapping.cpp
  src/graphics/matrix/builtins_light.cpp
  src/graphics/state/RenderState.cpp
  src/graphics/state/builtins_gpu.cpp
  src/graphics/surface/Surface.cpp
  src/graphics/texture/DeviceTexture.cpp
  src/graphics/vertex/VertexBuffer.cpp
  src/graphics/vertex/VertexFormat.cpp
  src/layers/Layers.cpp
  src/layers/Particles.cpp
  src/layers/builtins_particle.cpp
  src/layers/builtins_tiledraw.cpp
  src/layers/builtins_tilemap.cpp
  src/library/buffer/BufferFiles.cpp
  src/library/file/builtins_file.cpp
  src/library/values/builtins_types.cpp
  src/physics/PhysicsObject.cpp
  src/physics/builtins_physics_object.cpp
  src/physics/builtins_physics_world.cpp
  src/rollback/RollbackDriver.cpp
  src/runner/builtins/builtins_instance.cpp
  src/runner/builtins/builtins_motion.cpp
  src/runner/collision/Collision.cpp
  src/runner/datafile/SpriteChunk.cpp
  src/runner/datafile/TextureChunks.cpp
  src/runner/instances/InstanceQueries.cpp
  src/runner/rooms/CRoom.cpp
  src/runner/sequence/SequenceEventDispatch.cpp
  src/runtime/values/TextForm.cpp
  src/script/VMExec.cpp
  src/script/Variables.cpp
  tools/datafile/WriteSequences.cpp
)
# "threaded" builds only the test sources with a *Threaded* suite (the TSan configuration).
set(KF_TEST_SCOPE "all" CACHE STRING "Test sources to build: all, or threaded")
set_property(CACHE KF_TEST_SCOPE PROPERTY STRINGS all threaded)

# kf_unity(<target> [<batch>]): sources per translation unit, KF_UNITY_BATCH by default.
function(kf_unity target)
  set(batch ${KF_UNITY_BATCH})
  if(ARGC GREATER 1)
    set(batch ${ARGV1})
  endif()
  if(KF_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # In a batch every source but the generated one counts as a header, so g++ would warn about
    # each fixture in an anonymous namespace as if a header declared it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
  endif()
endfunction()

# kf_test_unity(<target>): a test program in batches of KF_UNITY_TEST_BATCH sources. The link
# takes a program's batches last first and its tests register in link order, so each batch holds
# the runs of KF_UNITY_BATCH sources that the smaller batches held, the last run first: the tests
# keep the order that batches of KF_UNITY_BATCH gave them, so a listing reads the same (no suite
# relies on it: CI shuffles, and the orders a group needs are written in its entry's group in
# cmake/kf_test_entries.cmake). The order is set when the
# folder's list file ends: CMake leaves a source with flags of its own out of the batches, and
# those flags may be set after the program is made.
function(kf_test_unity target)
  if(NOT KF_UNITY)
    return()
  endif()
  kf_unity(${target} ${KF_UNITY_TEST_BATCH})
  cmake_language(EVAL CODE "cmake_language(DEFER CALL kf_test_unity_order [[${target}]])")
endfunction()
function(kf_test_unity_order target)
  get_target_property(sources ${target} SOURCES)
  set(unit "")
  foreach(f IN LISTS sources)
    if(NOT f MATCHES "\\.cpp$")
      continue()
    endif()
    set(apart FALSE)
    foreach(p SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(v ${f} ${p})
      if(v)
        set(apart TRUE)
      endif()
    endforeach()
    if(NOT apart)
      list(APPEND unit ${f})
    endif()
  endforeach()
  list(REMOVE_ITEM sources ${unit})
  list(LENGTH unit n)
  math(EXPR runs "${KF_UNITY_TEST_BATCH} / ${KF_UNITY_BATCH}")
  set(first 0)
  while(first LESS n)
    foreach(k RANGE 1 ${runs})
      math(EXPR at "${first} + (${runs} - ${k}) * ${KF_UNITY_BATCH}")
      if(at LESS n)
        list(SUBLIST unit ${at} ${KF_UNITY_BATCH} run)
        list(APPEND sources ${run})
      endif()
    endforeach()
    math(EXPR first "${first} + ${KF_UNITY_TEST_BATCH}")
  endwhile()
  set_target_properties(${target} PROPERTIES SOURCES "${sources}")
endfunction()

# True when the threaded scope needs a test source: it holds a suite the threaded runs take (see
# the tsan test preset), or no tests at all (support shared by the program's other sources).
function(kf_threaded_scope_needs file out)
  file(STRINGS ${file} threaded REGEX "TEST(_F|_P)?\\( *[A-Za-z0-9_]*Threaded")
  file(STRINGS ${file} any REGEX "^ *TEST(_F|_P)?\\(")
  if(threaded OR NOT any)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# kf_test_program(<target> <sources>...): a GoogleTest program over the shared test main.
function(kf_test_program target)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE kf_test_main kf_warnings GTest::gtest GTest::gmock)
  # Starting a test process is most of what a short test costs: loading only the shared
  # libraries its code uses makes each start about a sixth quicker.
  target_link_options(${target} PRIVATE -Wl,--as-needed)
  kf_test_unity(${target})
  kf_test_entries(${target})
endfunction()

# A test program's ctest entries are groups of its tests, each group one process (see
# cmake/kf_test_entries.cmake); ctest lists the program's tests again whenever it is rebuilt.
# Under ASan a process costs up to a second of CPU before its first test: the runtime's 171 tests
# take 51 s of CPU in one process each, 12 s with their 29 suites sharing 19 processes.
# Small suites share a process up to this many tests. (LeakSanitizer's exit scan once crashed in a
# process that drew through Mesa after other suites: GCC 12's runtime misread a dynamic-TLS block
# that glibc had taken from malloc; the test main turns that interception off.)
set(KF_TEST_ENTRY_MIN 24 CACHE STRING "Small suites share a test process up to this many tests")
set(KF_TEST_ENTRY_MAX 24 CACHE STRING "Suites with more tests are cut into several processes")
# A whole level start takes about 50 s under ASan, and the level's suites start it several times;
# on a loaded machine 300 s cut them off while they were still working, and the seeded loot
# tables of the buried crates took 526 s at a load of 80.
set(KF_TEST_ENTRY_TIMEOUT 900 CACHE STRING "Seconds a test process may run")
function(kf_test_entries target)
  set_property(GLOBAL APPEND PROPERTY KF_TEST_PROGRAMS ${target})
  set_target_properties(${target} PROPERTIES KF_TEST_ENTRIES written KF_TEST_BINARY_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  # KF_TEST_FIXTURE_<target>: a ctest fixture every entry of the program requires.
  if(DEFINED KF_TEST_FIXTURE_${target})
    set_target_properties(${target} PROPERTIES KF_TEST_FIXTURE ${KF_TEST_FIXTURE_${target}})
  endif()
endfunction()

# What a program's list file says of its tests by name. The names are checked when the program
# lists its tests (cmake/kf_test_entries.cmake), in the trees that build it whole: a name that
# is not there fails the listing, naming it, where ctest would take it without a word.
#
# kf_test_suite_properties(<target> <suite>... PROPERTIES <name> <value>...): the suites run in
# entries of their own (the group's, for a suite of a group), which have these test properties;
# the entries' names change with the packing, so no property is set on an entry by its name.
function(kf_test_suite_properties target)
  # The threaded scope builds a program only where it has a threaded suite.
  if(NOT TARGET ${target} AND KF_TEST_SCOPE STREQUAL "threaded")
    return()
  endif()
  list(FIND ARGV PROPERTIES at)
  if(at LESS 2)
    message(FATAL_ERROR "kf_test_suite_properties(${target} <suite>... PROPERTIES <name> <value>...)")
  endif()
  set(text "")
  math(EXPR first "${at} + 1")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE ${first} ${last})
    string(APPEND text " [==[${ARGV${i}}]==]")
  endforeach()
  math(EXPR last_suite "${at} - 1")
  foreach(i RANGE 1 ${last_suite})
    set_property(TARGET ${target} APPEND PROPERTY KF_TEST_APART "${ARGV${i}}")
    set_property(TARGET ${target} APPEND_STRING PROPERTY "KF_TEST_PROPERTIES_${ARGV${i}}" "${text}")
  endforeach()
endfunction()

# kf_named_test(<name> <target> [FILTER <gtest filter>] [ARGS <arguments>...]
#               [WORKING_DIRECTORY <dir>]): an entry written by hand that runs the program (the
# filter first, then the arguments), known to the release phase's check as the program's; its
# properties are set as any test's (set_tests_properties, which fails configuring on a name that
# is not there). The listing reads the filter of every entry written by hand (add_test) in the
# program's folder, however it was written; a program over the test main whose entries are all
# written so lists its tests too, and each of its suites must be in an entry's filter or in its
# by-hand list.
function(kf_named_test name target)
  cmake_parse_arguments(T "" "FILTER;WORKING_DIRECTORY" "ARGS" ${ARGN})
  set(args ${T_ARGS})
  if(DEFINED T_FILTER)
    list(PREPEND args "--gtest_filter=${T_FILTER}")
  endif()
  if(NOT DEFINED T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  add_test(NAME ${name} COMMAND ${target} ${args} WORKING_DIRECTORY "${T_WORKING_DIRECTORY}")
  set_property(GLOBAL APPEND PROPERTY KF_NAMED_TESTS "${name}=${target}")
endfunction()

# kf_tests_by_hand(<target> <suite>...): suites of the program that no entry runs, kept here so
# that the listing can tell them from suites an entry lost.
function(kf_tests_by_hand target)
  set_property(TARGET ${target} APPEND PROPERTY KF_TEST_BY_HAND ${ARGN})
  kf_test_listed(${target})
endfunction()

function(kf_test_listed target)
  get_property(programs GLOBAL PROPERTY KF_TEST_PROGRAMS)
  if(NOT target IN_LIST programs)
    set_property(GLOBAL APPEND PROPERTY KF_TEST_PROGRAMS ${target})
    get_target_property(dir ${target} BINARY_DIR)
    set_target_properties(${target} PROPERTIES KF_TEST_ENTRIES named KF_TEST_BINARY_DIR "${dir}")
  endif()
endfunction()

# Each program's include file, written once every list file has said what it names (the end of
# the root's): ctest runs it, and it lists the program's tests again after each rebuild of it.
function(kf_write_test_include target)
  get_target_property(kind ${target} KF_TEST_ENTRIES)
  get_target_property(dir ${target} KF_TEST_BINARY_DIR)
  set(base "${dir}/${target}")
  set(script "${PROJECT_SOURCE_DIR}/cmake/kf_test_entries.cmake")
  # What the writer checks and applies (cmake/kf_test_entries.cmake).
  set(check FALSE)
  if(KF_TEST_SCOPE STREQUAL "all")
    set(check TRUE)
  endif()
  string(CONCAT names "    set(KF_TEST_CHECK_NAMES ${check})\n"
    "    set(KF_TEST_TESTFILE [==[${dir}/CTestTestfile.cmake]==])\n")
  foreach(list BY_HAND APART)
    get_property(v TARGET ${target} PROPERTY KF_TEST_${list})
    string(APPEND names "    set(KF_TEST_${list}_${target} [==[${v}]==])\n")
  endforeach()
  get_property(apart TARGET ${target} PROPERTY KF_TEST_APART)
  foreach(suite IN LISTS apart)
    get_property(v TARGET ${target} PROPERTY KF_TEST_PROPERTIES_${suite})
    string(APPEND names "    set(KF_TEST_PROPERTIES_${target}_${suite} [===[${v}]===])\n")
  endforeach()
  # Written again after a rebuild of the program, a change of the writer, or of what the list files
  # say (this file, and the folder's test file for the entries written by hand).
  string(CONCAT fresh
    "NOT \"\${kf_out}\" IS_NEWER_THAN \"\${kf_exe}\" OR NOT \"\${kf_out}\" IS_NEWER_THAN [==[${script}]==] OR\n"
    "     NOT \"\${kf_out}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR\n"
    "     NOT \"\${kf_out}\" IS_NEWER_THAN [==[${dir}/CTestTestfile.cmake]==]")
  string(CONCAT content "set(kf_exe [==[$<TARGET_FILE:${target}>]==])\n")
  if(kind STREQUAL "named")
    # The entries are written by hand (and name the program, built or not): only the names are
    # checked, once per build of the program.
    string(CONCAT content "${content}"
      "if(EXISTS \"\${kf_exe}\")\n"
      "  set(kf_out [==[${base}_names]==])\n"
      "  if(NOT EXISTS \"\${kf_out}\" OR ${fresh})\n"
      "    include([==[${script}]==])\n"
      "${names}"
      "    kf_check_named_entries(\"\${kf_exe}\" ${target} [==[${dir}]==] \"\${kf_out}\")\n"
      "  endif()\n"
      "endif()\n")
  else()
    # A shuffled run's seed (GTEST_SHUFFLE with GTEST_RANDOM_SEED, as scripts/run-tests sets them
    # for ctest) also chooses which suites share a process; the entries are packed again when it
    # changes (the seed they were packed with is kept in <entries>.mix).
    set(mix_threaded TRUE)
    if(KF_TEST_SCOPE STREQUAL "threaded")
      set(mix_threaded FALSE)
    endif()
    get_property(fixture TARGET ${target} PROPERTY KF_TEST_FIXTURE)
    string(CONCAT content "${content}"
      "if(NOT EXISTS \"\${kf_exe}\")\n"
      "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
      "else()\n"
      "  set(kf_out [==[${base}_entries.cmake]==])\n"
      "  set(kf_mix 0)\n"
      "  if(\"\$ENV{GTEST_SHUFFLE}\" MATCHES \"^[1-9]\" AND \"\$ENV{GTEST_RANDOM_SEED}\" MATCHES \"^[1-9][0-9]*\$\")\n"
      "    set(kf_mix \"\$ENV{GTEST_RANDOM_SEED}\")\n"
      "  endif()\n"
      "  set(kf_mixed none)\n"
      "  if(EXISTS \"\${kf_out}.mix\")\n"
      "    file(READ \"\${kf_out}.mix\" kf_mixed)\n"
      "  endif()\n"
      "  if(NOT EXISTS \"\${kf_out}\" OR ${fresh} OR\n"
      "     NOT kf_mixed STREQUAL kf_mix)\n"
      "    include([==[${script}]==])\n"
      "${names}"
      "    kf_write_test_entries(\"\${kf_exe}\" ${target} [==[${dir}]==] \"\${kf_out}\"\n"
      "      ${KF_TEST_ENTRY_MIN} ${KF_TEST_ENTRY_MAX} ${KF_TEST_ENTRY_TIMEOUT} \"${fixture}\" \"\${kf_mix}\" ${mix_threaded})\n"
      "    file(WRITE \"\${kf_out}.mix\" \"\${kf_mix}\")\n"
      "  endif()\n"
      "  include(\"\${kf_out}\")\n"
      "endif()\n")
  endif()
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY "${dir}" APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
  set_property(GLOBAL APPEND PROPERTY KF_TEST_INCLUDES "${base}_include.cmake")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/kf_test_names.cmake)
# Once every list file has run: the include files, then the checks of names CI relies on.
function(kf_finish_tests)
  if(NOT KF_TESTS)
    return()
  endif()
  # Every program over the test main lists its tests, its entries written by the writer or by hand.
  kf_test_tree(targets tests includes)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(libs ${target} LINK_LIBRARIES)
      if("kf_test_main" IN_LIST libs)
        kf_test_listed(${target})
      endif()
    endif()
  endforeach()
  get_property(programs GLOBAL PROPERTY KF_TEST_PROGRAMS)
  foreach(target IN LISTS programs)
    kf_write_test_include(${target})
  endforeach()
  kf_check_test_wiring()
endfunction()
cmake_language(DEFER CALL kf_finish_tests)

# kf_module(<name> [DEPS <targets>...] [LIBS <libs>...] [TEST_LIBS <targets>...])
# Builds every .cpp of the current folder (and its sub-folders) except *_test.cpp into the
# static library kf_<name>, and the *_test.cpp files into the test program kf_<name>_tests.
# A sub-folder with a CMakeLists.txt of its own is a module of its own and is skipped.
# Test suites whose name contains "Threaded" also run under TSan.
function(kf_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS;TEST_LIBS" ${ARGN})
  file(GLOB_RECURSE all_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB_RECURSE sub_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(l IN LISTS sub_lists)
    get_filename_component(d ${l} DIRECTORY)
    foreach(f IN LISTS all_src)
      string(FIND "${f}" "${d}/" at)
      if(at EQUAL 0)
        list(REMOVE_ITEM all_src ${f})
      endif()
    endforeach()
  endforeach()
  set(lib_src "")
  set(test_src "")
  foreach(f IN LISTS all_src)
    if(f MATCHES "_test\\.cpp$")
      set(take TRUE)
      if(KF_TEST_SCOPE STREQUAL "threaded")
        kf_threaded_scope_needs(${f} take)
      endif()
      if(take)
        list(APPEND test_src ${f})
      endif()
    elseif(NOT f MATCHES "_fuzz\\.cpp$")
      list(APPEND lib_src ${f})
    endif()
  endforeach()
  add_library(kf_${name} STATIC ${lib_src})
  if(KF_UNITY_LIBS)
    kf_unity(kf_${name})
    foreach(f IN LISTS lib_src)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
      if(rel IN_LIST KF_UNITY_LIBS_APART)
        kf_source_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  target_include_directories(kf_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kf_${name} PUBLIC ${M_DEPS} ${M_LIBS} PRIVATE kf_warnings)
  if(KF_TESTS AND test_src)
    kf_test_program(kf_${name}_tests ${test_src})
    target_link_libraries(kf_${name}_tests PRIVATE kf_${name} ${M_TEST_LIBS})
  endif()
endfunction()
