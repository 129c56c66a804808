#pragma once
// Two forms some script files need beside the support layer's own (they belong with KFL_FILE and
// KFL_METHOD in game/support/kfl.h).
#include "game/support/kfl.h"

// A function bound as one more method of a constructor, under a name of its own: the function
// is a KFL_METHOD of this constructor under another name, or of another constructor. It takes
// its place among the constructor's KFL_METHODs in declaration order.
#define KFL_METHOD_SHARED(ctor, method, function)                                                          \
  static ::kfl::MethodEntry ctor##_##method##_entry(KFL_METHODS_(ctor), ::kfl::var_name<#method>, function)

// The body of a script file that runs statements of its own: they follow the macro as a block
// that sees the body's frame `f`, and run before the file's KFL_SCRIPTs and KFL_CONSTRUCTORs are
// bound (in declaration order, as KFL_FILE binds them). Written once, at the top of the file.
#define KFL_FILE_STATEMENTS(file)                                                                          \
  struct kfl_globals_##file;                                                                               \
  static void kfl_statements_##file(::kfl::BodyFrame& f);                                                  \
  KFL_DEFINE_AS_(kfl_GlobalScript_##file, "kfl_GlobalScript_" #file, ::kfl::Kind::Body, [[gnu::cold]], ) { \
    ::kfl::BodyFrame f(code, self, other, result);                                                         \
    kfl_statements_##file(f);                                                                              \
    f.bind_globals(KFL_GLOBALS_(file));                                                                    \
    return f.ret();                                                                                        \
  }                                                                                                        \
  [[gnu::cold]] static void kfl_statements_##file(::kfl::BodyFrame& f)

// Local functions whose records the compiler names after the function they are declared in:
// KFL_LOCAL(script, file, name) is the named local function `name` of a script function
// (script_name, kfl_Script_anon_<name>_<script>_<file>); KFL_FILE_ANON(file, id, n) an anonymous
// function of a file's body (file_id); KFL_METHOD_ANON(ctor, file, method, id, n) an anonymous
// function declared in a method (ctor_method_id).
#define KFL_LOCAL(script, file, name) \
  KFL_DEFINE_AS_(script##_##name, "kfl_Script_anon_" #name "_" #script "_" #file, ::kfl::Kind::Script, )
#define KFL_FILE_ANON(file, id, n)                                                                   \
  KFL_DEFINE_AS_(file##_##id, "kfl_Script_anon_kfl_GlobalScript_" #file "_" #n "_kfl_GlobalScript_" #file, \
                 ::kfl::Kind::Script, )
#define KFL_METHOD_ANON(ctor, file, method, id, n)                                                          \
  KFL_DEFINE_AS_(ctor##_##method##_##id,                                                                    \
                 "kfl_Script_anon_" #method "_anon_" #ctor "_kfl_GlobalScript_" #file "_" #n "_" #ctor    \
                 "_kfl_GlobalScript_" #file,                                                                \
                 ::kfl::Kind::Script, )
