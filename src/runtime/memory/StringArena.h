#pragma once
// Per-frame scratch memory for short-lived texts (argument getters, method values made
// from script indices). Everything handed out stays valid until the next reset, which the
// frame tick performs once per frame. Byte-granular, not aligned. Main thread only.
#include <cstddef>

void* StringArena_Alloc(size_t bytes);
void StringArena_Reset();
// Copies the text (with its terminator) into the arena.
const char* StringArena_CopyText(const char* text, size_t length);
// Frees every chunk (process end; leak checks).
void StringArena_Shutdown();
// Bytes the base chunk holds; for tests.
size_t StringArena_BaseSize();
