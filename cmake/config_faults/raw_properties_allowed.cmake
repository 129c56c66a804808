# What the raw-property check leaves standing: none of these sets source properties itself.
# set_source_files_properties(Present.cpp PROPERTIES COMPILE_DEFINITIONS KF_COMMENT=1)
#[=[ set_property(SOURCE Present.cpp PROPERTY COMPILE_DEFINITIONS KF_BRACKET_COMMENT=1) ]=]
message(STATUS "set_property(SOURCE Present.cpp) in a quoted argument")
message(STATUS [=[set_source_files_properties(Present.cpp) in a bracket argument ]] ]=])
set_property(TARGET kf_config_faults_target PROPERTY LABELS SOURCE)
set_property(GLOBAL PROPERTY KF_SOURCE_NOTE SOURCE)
set_property(
  DIRECTORY PROPERTY KF_NOTE "SOURCE")
function(kf_note_set_source_files_properties)
endfunction()
kf_note_set_source_files_properties(Present.cpp)
if((TRUE) AND (NOT FALSE))
  kf_source_properties(Present.cpp PROPERTIES COMPILE_DEFINITIONS KF_THROUGH_THE_HELPER=1)
endif()
