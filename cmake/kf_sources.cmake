# Source properties and unity lists that name their files: CMake sets a property on a path that
# names no file without a word, so a source that moved keeps its flags nowhere (the GTK dialog
# host was once compiled out that way). Every list file sets them through these two; the
# configure self-test (check_config_faults.cmake) also fails on a raw set_source_files_properties.

# Configuring fails, naming each <file> (relative to <base> unless absolute) that is not there.
# SEND_ERROR: every missing file is named in one configure, and none generates.
function(kf_require_files base)
  foreach(f IN LISTS ARGN)
    set(path "${f}")
    set(where "")
    if(NOT IS_ABSOLUTE "${path}")
      set(path "${base}/${f}")
      set(where " (looked for ${path})")
    endif()
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
      message(SEND_ERROR "no source file ${f}: a source named for its properties or its unity batch must exist${where}")
    endif()
  endforeach()
endfunction()

# kf_source_properties(<sources>... [DIRECTORY <dirs>...] [TARGET_DIRECTORY <targets>...]
#                      PROPERTIES <name> <value>...): set_source_files_properties on sources that
# exist, relative to the calling folder.
function(kf_source_properties)
  set(files "")
  foreach(a IN LISTS ARGN)
    if(a STREQUAL "DIRECTORY" OR a STREQUAL "TARGET_DIRECTORY" OR a STREQUAL "PROPERTIES")
      break()
    endif()
    list(APPEND files "${a}")
  endforeach()
  kf_require_files("${CMAKE_CURRENT_SOURCE_DIR}" ${files})
  set_source_files_properties(${ARGN})
endfunction()

# kf_unity_libs_apart(<sources>...): KF_UNITY_LIBS_APART, the library sources built outside the
# unity batches, paths relative to the project's root, each of which must exist.
function(kf_unity_libs_apart)
  kf_require_files("${PROJECT_SOURCE_DIR}" ${ARGN})
  set(KF_UNITY_LIBS_APART ${ARGN} PARENT_SCOPE)
endfunction()
