# The self-test of the configure checks of names (kf_test_names.cmake), run as a test:
#   cmake -DKF_ROOT=<project root> -P check_test_names.cmake
# Runs each check on the fault files of test_name_faults/ (its README names them) and on the
# test include files of a made-up tree, and passes only when each names exactly its faults.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/kf_test_names.cmake)
set(faults ${CMAKE_CURRENT_LIST_DIR}/test_name_faults)
set(problems "")

# expect(<check> <found> <expected>...): the check found exactly the expected faults.
function(expect check found)
  set(wrong "")
  foreach(e IN LISTS ARGN)
    if(NOT e IN_LIST found)
      list(APPEND wrong "${check}: did not say: ${e}")
    endif()
  endforeach()
  foreach(f IN LISTS found)
    if(NOT f IN_LIST ARGN)
      list(APPEND wrong "${check}: said, of no fault: ${f}")
    endif()
  endforeach()
  set(problems ${problems} ${wrong} PARENT_SCOPE)
endfunction()

kf_test_include_faults("src/network|/b/src/network/kf_network_soak.cmake;src/runtime|/b/src/runtime/kf_runtime_tests_include.cmake"
                       "/b/src/runtime/kf_runtime_tests_include.cmake" found)
expect(includes "${found}"
  "src/network: the test include file /b/src/network/kf_network_soak.cmake is not one the entry writer wrote (a suite is given test properties by kf_test_suite_properties, cmake/kf.cmake)")

kf_release_phase_faults(${faults}/CMakePresets.json "game;kf_kept_tests;kf_unselected_tests;kf_e2e_tests;kf_unbuilt_tests"
  "kf_kept_tests;kf_unselected_tests;kf_unbuilt_tests" "game_end_to_end=kf_e2e_tests;game_runs_its_data=game"
  "game_end_to_end;game_runs_its_data;game_level_cache" found)
expect(release "${found}"
  "the release build preset builds kf_renamed_tests, which is no target of the tree"
  "the release build preset builds kf_unselected_tests, and the release test preset's filter selects none of its entries"
  "the release test preset's filter selects the entries of kf_unbuilt_tests, which the release build preset does not build"
  "the part ^gone_entry$ of the release test preset's filter selects no entry")

file(GLOB_RECURSE scripts ${faults}/game/*.cpp)
file(GLOB_RECURSE fast ${faults}/game/scripts/fast/*.cpp)
file(GLOB_RECURSE headers ${faults}/game/*.h)
kf_fast_path_faults(${faults} game/support/FastPaths.h "${scripts}" "${fast}" "${headers}" found)
expect(fast_paths "${found}"
  "game/scripts/other/Chained.cpp includes game/support/Shapes.h, which reaches the fast paths, but is not in the fast-path build"
  "game/scripts/other/Relative.cpp includes game/scripts/other/Near.h, which reaches the fast paths, but is not in the fast-path build"
  "game/scripts/fast/Plain.cpp is in the fast-path build but reaches no fast path")

if(problems)
  list(JOIN problems "\n  " problems)
  message(FATAL_ERROR "check_test_names:\n  ${problems}")
endif()
message(STATUS "each check of names found exactly its faults")
