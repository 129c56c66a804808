// The script file "scr_construct_filename": the names of the game's own files, joined from a
// folder, a file's name and a new extension, and the check made before a file is read or
// written, which throws the message of the first rule the name breaks.
#include "game/support/kfl.h"

KFL_FILE(scr_construct_filename)

// scr_construct_filename(file, extension, folder = ""): the directories of the file dropped,
// the folder used as given
KFL_SCRIPT(scr_construct_filename, scr_construct_filename) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& file = a[0];
  kfl::Value& extension = a[1];
  kfl::Value& folder = a[2];
  a.default_to(2, ""_s);
  kfl::Value name = f.builtin("filename_change_ext"_b, f.builtin("filename_name"_b, file), extension);
  kfl::Value file_name = folder + "/"_s + name;
  f.builtin("show_debug_message"_b, "INFO scr_construct_filename: Constructed file name: "_s + file_name);
  return f.ret(file_name);
}

// scr_validate_filename(file, expected = undefined, must_exist = false): returns only for a
// usable name; only the missing file is logged as well as thrown
KFL_SCRIPT(scr_validate_filename, scr_construct_filename) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& file = a[0];
  kfl::Value& expected = a[1];
  kfl::Value& must_exist = a[2];
  a.default_to(2, false);
  if (f.first_run()) {
    f.set_static("invalid_characters"_v,
                       f.array("<"_s, ">"_s, ":"_s, "\""_s, "/"_s, "\\"_s, "|"_s, "?"_s, "*"_s, " "_s, "\n"_s));
    f.mark_bound();
  }
  f.builtin("show_debug_message"_b, "INFO scr_validate_filename: Starting to validate file name..."_s);
  if (!kfl::truthy(f.builtin("is_string"_b, file))) {
    kfl::throw_value("ERROR scr_validate_filename: File name must be a string, you gave: "_s +
                           f.builtin("string"_b, file));
  }
  if (kfl::truthy(must_exist) && !kfl::truthy(f.builtin("file_exists"_b, file))) {
    kfl::Value message = "ERROR scr_validate_filename: File with name does not exist: "_s + file;
    f.builtin("show_debug_message"_b, message);
    kfl::throw_value(message);
  }
  kfl::Value ext = f.builtin("filename_ext"_b, file);
  if (kfl::ne(f.builtin("string_char_at"_b, ext, 1.0), "."_s)) {
    kfl::throw_value("ERROR scr_validate_filename: File extension must include leading dot, you gave: "_s +
                           f.builtin("string"_b, ext));
  }
  if (kfl::le(f.builtin("string_length"_b, ext), 1.0)) {
    kfl::throw_value(
        "ERROR scr_validate_filename: Invalid file extension - must be a least one character, you gave: "_s +
        f.builtin("string"_b, ext));
  }
  if (!kfl::is_undefined(expected) &&
            (!kfl::truthy(f.builtin("is_string"_b, expected)) ||
             kfl::ne(f.builtin("string_char_at"_b, expected, 1.0), "."_s) ||
             kfl::le(f.builtin("string_length"_b, expected), 1.0))) {
    kfl::throw_value(
        "ERROR scr_validate_filename: Expected file extension must be a string, at least one character long, and "
        "include a leading dot, you gave: "_s +
        f.builtin("string"_b, expected));
  }
  if (!kfl::is_undefined(expected) && kfl::ne(ext, expected)) {
    kfl::throw_value("ERROR scr_validate_filename: File's extension does not match the expected extension: '"_s +
                           f.builtin("string"_b, ext) + "' does not match: '"_s + f.builtin("string"_b, expected) +
                           "'"_s);
  }
  kfl::Value base = f.builtin("filename_change_ext"_b, f.builtin("filename_name"_b, file), ""_s);
  kfl::Value invalid_characters = f.get_static("invalid_characters"_v);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, invalid_characters)); i += 1.0) {
    if (kfl::ne(f.builtin("string_count"_b, kfl::at(invalid_characters, kfl::to_int(i)), base), 0.0)) {
      kfl::throw_value("ERROR scr_validate_filename: File name must not include final a special character, you gave: "_s +
                             f.builtin("string"_b, base));
    }
  }
  f.builtin("show_debug_message"_b, "INFO scr_validate_filename: Finished validating file name: "_s + file);
  return f.ret();
}
