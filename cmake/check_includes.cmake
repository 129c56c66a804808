# Fails on any include against the rules: a module includes only its own headers and those of
# the modules before it in the order, and each rule of the rules folder (one .cmake file per
# rule, see include_rules/) holds. Runs as a test:
#   cmake -DKF_SRC=<src> "-DKF_ORDER=os;runtime;..." -DKF_RULES=<rules dir> -P check_includes.cmake
# With -DKF_EXPECT_FAULTS=<n> it checks itself on a fault tree instead: it passes only when it
# finds exactly n faults there.
# A module is a folder of KF_SRC, or a sub-folder written out in the order (network/scripting).
# Test sources (*_test.cpp, *_fuzz.cpp) and test support (named by KF_TEST_SUPPORT below) may
# include any module: a module's tests link what its TEST_LIBS name, the runner among them.
cmake_minimum_required(VERSION 3.25)
foreach(v KF_SRC KF_ORDER KF_RULES)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "check_includes: ${v} is not set")
  endif()
endforeach()

set(KF_TEST_SUPPORT "(_test|_fuzz)\\.cpp$|TestSupport\\.(h|cpp)$")

# kf_include_rule(<name> HEADERS <regex> ONLY_IN <regex>): a header whose path (as written in the
# include) matches HEADERS may be included only by files whose path under KF_SRC matches ONLY_IN.
set(kf_rules "")
macro(kf_include_rule name)
  cmake_parse_arguments(kf_r "" "HEADERS;ONLY_IN" "" ${ARGN})
  if(NOT kf_r_HEADERS OR NOT kf_r_ONLY_IN)
    message(FATAL_ERROR "kf_include_rule(${name}) needs HEADERS and ONLY_IN")
  endif()
  list(APPEND kf_rules ${name})
  set(kf_rule_${name}_headers "${kf_r_HEADERS}")
  set(kf_rule_${name}_only "${kf_r_ONLY_IN}")
endmacro()
file(GLOB kf_rule_files ${KF_RULES}/*.cmake)
foreach(f IN LISTS kf_rule_files)
  include(${f})
endforeach()

set(rank 0)
foreach(m IN LISTS KF_ORDER)
  set(kf_rank_${m} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()

# The module of a path under KF_SRC (a file or an included header), empty outside any.
function(kf_module_of path out)
  string(REGEX MATCH "^[^/]+/[^/]+" two "${path}")
  string(REGEX MATCH "^[^/]+" one "${path}")
  if(two AND DEFINED kf_rank_${two})
    set(${out} ${two} PARENT_SCOPE)
  elseif(one AND DEFINED kf_rank_${one})
    set(${out} ${one} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(faults 0)
file(GLOB_RECURSE files RELATIVE ${KF_SRC} ${KF_SRC}/*.h ${KF_SRC}/*.cpp ${KF_SRC}/*.c)
list(SORT files)
foreach(f IN LISTS files)
  kf_module_of(${f} mine)
  if(NOT mine)
    continue()
  endif()
  set(test_support FALSE)
  if(f MATCHES "${KF_TEST_SUPPORT}")
    set(test_support TRUE)
  endif()
  file(STRINGS ${KF_SRC}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    kf_module_of(${header} theirs)
    if(theirs AND NOT test_support AND kf_rank_${theirs} GREATER kf_rank_${mine})
      message("${f}: includes ${header}, and ${theirs} comes after ${mine} in the module order")
      math(EXPR faults "${faults} + 1")
    endif()
    foreach(r IN LISTS kf_rules)
      if(header MATCHES "${kf_rule_${r}_headers}" AND NOT f MATCHES "${kf_rule_${r}_only}")
        message("${f}: includes ${header}, against the rule ${r}")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(DEFINED KF_EXPECT_FAULTS)
  if(NOT faults EQUAL KF_EXPECT_FAULTS)
    message(FATAL_ERROR "${faults} include(s) against the module rules found, ${KF_EXPECT_FAULTS} expected")
  endif()
elseif(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) against the module rules")
endif()
