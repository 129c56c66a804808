# The configure check's self-test, run as a test:
#   cmake -DKF_ROOT=<project root> -DKF_WORK=<folder> -DKF_GENERATOR=<generator>
#         "-DKF_EXPECT_MISSING=<file>;..." -P check_config_faults.cmake
# Configures config_faults/ in <folder>: it passes only when configuring fails naming exactly the
# files of KF_EXPECT_MISSING (as the fault project writes them) as missing. It also fails when a
# list file of the project sets source properties past kf_sources.cmake, whose check it would miss
# (read as CMake reads it), and when that reading misses a raw call of the fault project's.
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

# The lines of <file> at which a command sets source properties itself, in <out>:
# set_source_files_properties, or set_property with the SOURCE scope (quoted or bracketed too).
# The file is read as CMake reads it: command names in any case, a call over several lines, the
# next command after a closing parenthesis; comments, quoted and bracket arguments passed over.
function(kf_raw_property_lines file out)
  file(READ "${file}" text)
  # A list read from the text would split it at ; and group it by [ ], and \ escapes: those stand
  # in bytes no list file holds.
  string(ASCII 1 semi)
  string(ASCII 2 bs)
  string(ASCII 3 lb)
  string(ASCII 4 rb)
  string(REPLACE ";" "${semi}" text "${text}")
  string(REPLACE "\\" "${bs}" text "${text}")
  string(REPLACE "[" "${lb}" text "${text}")
  string(REPLACE "]" "${rb}" text "${text}")
  # The tokens, in order: bracket comments and arguments (up to one =), a line comment, a quoted
  # argument, an escape, a parenthesis, a line end, a lone [, and the text between them.
  set(bracket0 "#?${lb}${lb}([^${rb}]|${rb}[^${rb}])*${rb}${rb}")
  set(bracket1 "#?${lb}=${lb}([^${rb}]|${rb}[^=]|${rb}=[^${rb}])*${rb}=${rb}")
  set(quoted "\"([^\"${bs}]|${bs}.)*\"")
  string(REGEX MATCHALL "${bracket0}|${bracket1}|#[^\n]*|${quoted}|${bs}.|[()\n]|${lb}|[^\n\"#()${lb}${bs}]+" tokens
         "${text}")
  set(lines "")
  set(line 1)
  set(depth 0)
  set(before "")   # the text since the last command at the top level: the next command's name
  set(command "")  # the command whose first argument is awaited
  foreach(t IN LISTS tokens)
    if(t STREQUAL "\n")
      math(EXPR line "${line} + 1")
      continue()
    endif()
    string(REGEX MATCHALL "\n" ends "${t}")
    list(LENGTH ends n)
    if(depth EQUAL 0)
      if(t STREQUAL "(")
        string(STRIP "${before}" name)
        string(TOLOWER "${name}" name)
        set(before "")
        set(depth 1)
        if(name STREQUAL "set_source_files_properties")
          list(APPEND lines ${line})
        elseif(name STREQUAL "set_property")
          set(command ${line})
        endif()
      elseif(t MATCHES "^#")
        set(before "")
      else()
        string(APPEND before "${t}")
      endif()
    elseif(t STREQUAL "(")
      math(EXPR depth "${depth} + 1")
      set(command "")
    elseif(t STREQUAL ")")
      math(EXPR depth "${depth} - 1")
      set(command "")
    elseif(command AND NOT t MATCHES "^[ \t]*$" AND NOT t MATCHES "^#")
      if(t MATCHES "^[ \t]*SOURCE([ \t]|$)" OR t STREQUAL "\"SOURCE\"" OR t STREQUAL "${lb}${lb}SOURCE${rb}${rb}"
         OR t STREQUAL "${lb}=${lb}SOURCE${rb}=${rb}")
        list(APPEND lines ${command})
      endif()
      set(command "")
    endif()
    math(EXPR line "${line} + ${n}")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The fault project's raw calls, each form as CMake reads it (raw_properties.cmake, which it
# includes; shared_line.cmake, a line CMake 3.25 refuses to read, is only read here): found
# at exactly these lines, and none in raw_properties_allowed.cmake.
set(raw_expected
    raw_properties.cmake:5 raw_properties.cmake:7 raw_properties.cmake:10 raw_properties.cmake:11
    raw_properties.cmake:14 raw_properties.cmake:18 raw_properties.cmake:21
    shared_line.cmake:3 shared_line.cmake:5)
set(raw_found "")
foreach(name raw_properties.cmake raw_properties_allowed.cmake shared_line.cmake)
  kf_raw_property_lines("${KF_ROOT}/cmake/config_faults/${name}" at)
  foreach(l IN LISTS at)
    list(APPEND raw_found "${name}:${l}")
  endforeach()
endforeach()
if(NOT raw_found STREQUAL raw_expected)
  list(APPEND problems "the raw source properties found in the fault project are ${raw_found}, not ${raw_expected}")
endif()

# Every list file of the project goes through kf_sources.cmake.
file(GLOB_RECURSE lists LIST_DIRECTORIES false
     ${KF_ROOT}/src/CMakeLists.txt ${KF_ROOT}/src/*.cmake ${KF_ROOT}/game/CMakeLists.txt ${KF_ROOT}/game/*.cmake
     ${KF_ROOT}/tools/CMakeLists.txt ${KF_ROOT}/tools/*.cmake ${KF_ROOT}/testing/CMakeLists.txt
     ${KF_ROOT}/testing/*.cmake ${KF_ROOT}/bench/CMakeLists.txt ${KF_ROOT}/bench/*.cmake ${KF_ROOT}/cmake/*.cmake
     ${KF_ROOT}/cmake/CMakeLists.txt)
list(APPEND lists ${KF_ROOT}/CMakeLists.txt)
list(REMOVE_ITEM lists ${KF_ROOT}/cmake/kf_sources.cmake)
list(FILTER lists EXCLUDE REGEX "/cmake/config_faults/")
foreach(l IN LISTS lists)
  kf_raw_property_lines("${l}" at)
  if(at)
    file(RELATIVE_PATH rel "${KF_ROOT}" "${l}")
    list(JOIN at ", " at)
    list(APPEND problems "${rel} sets source properties without kf_source_properties (cmake/kf_sources.cmake), line(s) ${at}")
  endif()
endforeach()

if(problems)
  string(REPLACE ";" "\n  " problems "${problems}")
  message(FATAL_ERROR "check_config_faults:\n  ${problems}\nthe fault project's output:\n${out}${err}")
endif()
message(STATUS "configuring the fault project failed naming exactly ${KF_EXPECT_MISSING}")
