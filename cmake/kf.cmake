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

# kf_module(<name> [DEPS <targets>...] [LIBS <libs>...])
# Builds every .cpp of the current folder (and its sub-folders) except *_test.cpp into the
# static library kf_<name>, and the *_test.cpp files into the test program kf_<name>_tests.
# Test suites whose name contains "Threaded" also run under TSan.
function(kf_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS;TEST_LIBS" ${ARGN})
  file(GLOB_RECURSE all_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(lib_src "")
  set(test_src "")
  foreach(f IN LISTS all_src)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND test_src ${f})
    elseif(NOT f MATCHES "_fuzz\\.cpp$")
      list(APPEND lib_src ${f})
    endif()
  endforeach()
  add_library(kf_${name} STATIC ${lib_src})
  target_include_directories(kf_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kf_${name} PUBLIC ${M_DEPS} ${M_LIBS} PRIVATE kf_warnings)
  if(KF_TESTS AND test_src)
    add_executable(kf_${name}_tests ${test_src})
    target_link_libraries(kf_${name}_tests PRIVATE kf_${name} kf_testing ${M_TEST_LIBS} kf_warnings GTest::gtest GTest::gmock)
    gtest_discover_tests(kf_${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300)
  endif()
endfunction()
