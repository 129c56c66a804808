# Source properties set without kf_source_properties, in the forms CMake reads: the configure
# self-test must find a raw call at each of these lines and no other; the project includes the
# file, so that CMake shows it reads each as the call it is.
# The command's name in capitals, in mixed case; the scope quoted or bracketed.
SET_SOURCE_FILES_PROPERTIES(Present.cpp PROPERTIES COMPILE_DEFINITIONS KF_UPPER=1)
# (a comment between the calls)
Set_Property(SOURCE Present.cpp APPEND PROPERTY COMPILE_DEFINITIONS KF_MIXED=1)
message(STATUS "a quoted argument over
set_property(SOURCE Present.cpp) two lines is no call")
set_property ("SOURCE" Present.cpp APPEND PROPERTY COMPILE_DEFINITIONS KF_QUOTED=1)
set_property([[SOURCE]] Present.cpp APPEND PROPERTY COMPILE_DEFINITIONS KF_BRACKET=1)
#[[ a bracket comment over
set_property(SOURCE Present.cpp) two lines is none either ]]
set_source_files_properties(
  Present.cpp
  PROPERTIES COMPILE_DEFINITIONS KF_SPLIT=1)
if(TRUE)
  set_property( # the scope on the next line
    SOURCE Present.cpp APPEND PROPERTY COMPILE_DEFINITIONS KF_NESTED=1)
endif()
set_property	(SOURCE Present.cpp APPEND PROPERTY COMPILE_DEFINITIONS KF_TAB=1)
