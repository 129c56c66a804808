# Script argument lists are read in the binding files only: they check the arguments and call the
# engine with C++ values. Besides them and test support, two files include the getters: their own
# source, and the runner interface, which hands them to extensions.
kf_include_rule(arg_reading HEADERS "^runtime/ArgGet\\.h$"
                ONLY_IN "(^|/)builtins_[^/]*\\.cpp$|^runtime/ArgGet\\.cpp$|(^|/)RunnerInterface\\.cpp$|${KF_TEST_SUPPORT}")
