# Read by the check alone, never included: CMake 3.25 refuses a second command on a line ("Parse
# error. Expected a newline"), but a check that read a line as one call would miss these two.
if(X) set_source_files_properties(Present.cpp PROPERTIES COMPILE_DEFINITIONS KF_SHARED=1) endif()
message(STATUS [=[a bracket argument ]] over
two lines]=]) set_property(SOURCE Present.cpp APPEND PROPERTY COMPILE_DEFINITIONS KF_AFTER=1)
