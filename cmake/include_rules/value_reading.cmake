# One script value handed to the engine is converted by a built-in argument's rules (kinds,
# fallback, the running built-in's message) through ValueGet.h. The binding files may, test
# support may, and ArgGet.cpp, which defines it on the argument getters. Engine files only where
# such a value reaches them, each named here with the value, so that another one is a decision.
set(kf_value_reading_engine
  runtime/objects/ScriptObject                # an Error's message
  runner/rooms/RoomDraw               # a layer's begin or end script
  layers/LayerBuild                   # a number given as text in a layer effect's parameters
  library/ds/CDS_Grid                 # a grid cell summed
  library/ds/DS_Registry              # a container index, checked as an argument would be
  library/buffer/IBuffer              # a value written to a buffer
  library/buffer/BufferAsync          # an asynchronous save or load option
  library/extension/Extension         # an extension option handed out as text
  library/extension/ExternalCall      # a number passed to an external function
  animation/Camera                    # a camera's begin, end or update script
  animation/CameraSave                # the same scripts written to a save
  animation/SequenceProperties        # a sequence's text property written
)
string(JOIN "|" kf_value_reading_engine ${kf_value_reading_engine})
kf_include_rule(value_reading HEADERS "^runtime/values/ValueGet\\.h$"
                ONLY_IN "(^|/)builtins_[^/]*\\.cpp$|^runtime/ArgGet\\.cpp$|^(${kf_value_reading_engine})\\.cpp$|${KF_TEST_SUPPORT}")
