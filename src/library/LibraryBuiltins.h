#pragma once
// Registration of the library's built-in groups into the function table, one function per
// source file; start-up calls each once before any chunk that refers to built-ins is loaded.
#include <cstdint>

void Builtins_Register_DataStructures();  // builtins_ds.cpp
void Builtins_Register_Buffers();         // builtins_buffer.cpp
void Builtins_Register_Strings();         // builtins_string.cpp
void Builtins_Register_Math();            // builtins_math.cpp
void Builtins_Register_Random();          // builtins_random.cpp
void Builtins_Register_Dates();           // builtins_date.cpp
void Builtins_Register_Arrays();          // builtins_array.cpp
void Builtins_Register_Types();           // builtins_types.cpp
// builtins_misc.cpp (with builtins_struct.cpp). `tellDebugger`: the header's first byte is 0,
// so show_debug_message and debug_event texts are also queued for a connected debugger.
void Builtins_Register_Misc(uint32_t headerMajorVersion, bool tellDebugger = true);
void Builtins_Register_Json();            // builtins_json.cpp
void Builtins_Register_Http();            // builtins_http.cpp
void Builtins_Register_Zip();             // builtins_zip.cpp
void Builtins_Register_Files();           // builtins_file.cpp
