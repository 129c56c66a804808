# The configure check's self-test, run as a test:
#   cmake -DKF_ROOT=<project root> -DKF_WORK=<folder> -DKF_GENERATOR=<generator>
#         "-DKF_EXPECT_MISSING=<file>;..." -P check_config_faults.cmake
# Configures config_faults/ in <folder>: it passes only when configuring fails naming exactly the
# files of KF_EXPECT_MISSING (as the fault project writes them) as missing. It also fails when a
# list file of the project sets source properties past kf_sources.cmake, whose check it would miss.
cmake_minimum_required(VERSION 3.25)
foreach(v KF_ROOT KF_WORK KF_GENERATOR KF_EXPECT_MISSING)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "check_config_faults: ${v} is not set")
  endif()
endforeach()

set(problems "")
file(REMOVE_RECURSE "${KF_WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${KF_ROOT}/cmake/config_faults" -B "${KF_WORK}" -G "${KF_GENERATOR}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  list(APPEND problems "configuring the fault project passed")
endif()
# CMake wraps a message's lines: join them before reading the names.
string(REGEX REPLACE "[ \t\r\n]+" " " said "${out} ${err}")
string(REGEX MATCHALL "no source file [^ :]+:" found "${said}")
list(TRANSFORM found REPLACE "^no source file ([^ :]+):$" "\\1")
set(named "")
foreach(f IN LISTS found)
  set(matched "")
  foreach(e IN LISTS KF_EXPECT_MISSING)
    string(LENGTH "${e}" n)
    string(LENGTH "${f}" m)
    if(m GREATER_EQUAL n)
      math(EXPR at "${m} - ${n}")
      string(SUBSTRING "${f}" ${at} -1 tail)
      if(tail STREQUAL e)
        set(matched "${e}")
      endif()
    endif()
  endforeach()
  if(matched)
    list(APPEND named "${matched}")
  else()
    list(APPEND problems "named ${f}, which the fault project has")
  endif()
endforeach()
foreach(e IN LISTS KF_EXPECT_MISSING)
  list(FIND named "${e}" at)
  if(at LESS 0)
    list(APPEND problems "did not name ${e}")
  endif()
endforeach()
list(LENGTH found count)
list(LENGTH KF_EXPECT_MISSING expected)
if(NOT count EQUAL expected)
  list(APPEND problems "${count} missing file(s) named, ${expected} expected")
endif()

# Every list file of the project goes through kf_sources.cmake.
file(GLOB_RECURSE lists LIST_DIRECTORIES false
     ${KF_ROOT}/src/CMakeLists.txt ${KF_ROOT}/src/*.cmake ${KF_ROOT}/game/CMakeLists.txt ${KF_ROOT}/game/*.cmake
     ${KF_ROOT}/tools/CMakeLists.txt ${KF_ROOT}/tools/*.cmake ${KF_ROOT}/testing/CMakeLists.txt
     ${KF_ROOT}/testing/*.cmake ${KF_ROOT}/bench/CMakeLists.txt ${KF_ROOT}/bench/*.cmake ${KF_ROOT}/cmake/*.cmake
     ${KF_ROOT}/cmake/CMakeLists.txt)
list(APPEND lists ${KF_ROOT}/CMakeLists.txt)
list(REMOVE_ITEM lists ${KF_ROOT}/cmake/kf_sources.cmake)
foreach(l IN LISTS lists)
  file(STRINGS "${l}" raw REGEX "^[ \t]*(set_source_files_properties[ \t]*\\(|set_property[ \t]*\\([ \t]*SOURCE)")
  if(raw)
    file(RELATIVE_PATH rel "${KF_ROOT}" "${l}")
    list(APPEND problems "${rel} sets source properties without kf_source_properties (cmake/kf_sources.cmake)")
  endif()
endforeach()

if(problems)
  string(REPLACE ";" "\n  " problems "${problems}")
  message(FATAL_ERROR "check_config_faults:\n  ${problems}\nthe fault project's output:\n${out}${err}")
endif()
message(STATUS "configuring the fault project failed naming exactly ${KF_EXPECT_MISSING}")
