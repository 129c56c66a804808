# The faults the include check finds in this tree, each as it reports it: the self-test
# (check_includes.cmake with KF_EXPECT_FAULTS) fails on one it does not report and on one it
# reports that is not here.
set(kf_include_faults
  "graphics/Angled.cpp: includes <runtime/ArgGet.h>, against the rule arg_reading"
  "graphics/Convert.cpp: includes runtime/values/ValueGet.h, against the rule value_reading"
  "graphics/Reader.cpp: includes runtime/ArgGet.h, against the rule arg_reading"
  "os/Relative.cpp: includes ../runtime/Value.h (runtime/Value.h), and runtime comes after os in the module order"
  "os/Upward.cpp: includes runtime/Value.h, and runtime comes after os in the module order")
set(kf_index_faults
  "long/Reordered.cpp: section 1 is \"reads\" in the index and \"counts\" by the banners"
  "long/Unindexed.h: 22 lines and no index of its sections (\"Sections, in order:\" in its first comment block)"
  "long/Unlisted.cpp: the index names 2 sections and the banners 3")
