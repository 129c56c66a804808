# Fails when a source under ROOT includes runtime/ArgGet.h outside the binding files.
# Script argument lists are read in builtins_*.cpp only: they check the arguments and call
# the engine with C++ values. Test support may read them to drive built-ins.
#   cmake -DROOT=<src dir> -P check_arg_reading.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "check_arg_reading: give the tree to check as -DROOT=<dir>")
endif()
file(REAL_PATH "${ROOT}" ROOT BASE_DIRECTORY "$ENV{PWD}")
if(NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "check_arg_reading: ROOT '${ROOT}' is not a directory")
endif()

# Sources that may include the getters besides the binding files, each for its reason:
#   runtime/ArgGet.cpp             the getters themselves
#   library/RunnerInterface.cpp    hands the getters to extensions, whose entry points read their own arguments
set(allowed runtime/ArgGet.cpp library/RunnerInterface.cpp)

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/*.cpp" "${ROOT}/*.h" "${ROOT}/*.c")
list(SORT sources)
set(offenders "")
foreach(rel IN LISTS sources)
  get_filename_component(name "${rel}" NAME)
  if(name MATCHES "^builtins_.*\\.cpp$" OR name MATCHES "_test\\.cpp$"
     OR name MATCHES "(TestSupport|Harness|TestUtil)\\.h$" OR rel IN_LIST allowed)
    continue()
  endif()
  file(STRINGS "${ROOT}/${rel}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](runtime/)?ArgGet\\.h[\">]")
  if(hits)
    list(APPEND offenders "${rel}")
  endif()
endforeach()

if(offenders)
  list(LENGTH offenders n)
  list(JOIN offenders "\n  " listed)
  message(FATAL_ERROR "${n} source(s) outside builtins_*.cpp include runtime/ArgGet.h; read the arguments "
                      "in the module's builtins_<group>.cpp and pass C++ values to the engine:\n  ${listed}")
endif()
list(LENGTH sources n)
message(STATUS "check_arg_reading: ${n} sources, argument lists read in binding files only")
