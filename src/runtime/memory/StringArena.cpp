#include "runtime/memory/StringArena.h"

#include <cstring>

#include "runtime/memory/MemoryManager.h"

namespace {

constexpr const char* kTag = "Platform/MemoryManager";

// Extra chunks start with a link word to the previous extra chunk.
struct ExtraChunk {
  ExtraChunk* m_pNext;
};

char* g_base = nullptr;
size_t g_baseSize = 0;
char* g_cursor = nullptr;
size_t g_left = 0;
size_t g_chunkSize = 0;
ExtraChunk* g_extra = nullptr;

void FreeExtras() {
  while (ExtraChunk* c = g_extra) {
    g_extra = c->m_pNext;
    MemFree(c);
  }
}

}  // namespace

void* StringArena_Alloc(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (g_left < bytes) {
    size_t grown = g_chunkSize + g_chunkSize / 2;
    size_t wanted = bytes + bytes / 2;
    g_chunkSize = grown > wanted ? grown : wanted;
    auto* chunk = static_cast<ExtraChunk*>(MemAlloc(sizeof(ExtraChunk) + g_chunkSize, kTag, __LINE__, false));
    chunk->m_pNext = g_extra;
    g_extra = chunk;
    g_cursor = reinterpret_cast<char*>(chunk + 1);
    g_left = g_chunkSize;
  }
  char* p = g_cursor;
  g_cursor += bytes;
  g_left -= bytes;
  return p;
}

void StringArena_Reset() {
  FreeExtras();
  if (g_chunkSize > g_baseSize) {
    // Grow the base to the frame's largest demand so that later frames need no extras.
    if (g_base) MemFree(g_base);
    g_base = static_cast<char*>(MemAlloc(g_chunkSize, kTag, __LINE__, false));
    g_baseSize = g_chunkSize;
  }
  g_cursor = g_base;
  g_left = g_baseSize;
}

const char* StringArena_CopyText(const char* text, size_t length) {
  auto* p = static_cast<char*>(StringArena_Alloc(length + 1));
  std::memcpy(p, text, length);
  p[length] = '\0';
  return p;
}

void StringArena_Shutdown() {
  FreeExtras();
  if (g_base) MemFree(g_base);
  g_base = nullptr;
  g_baseSize = 0;
  g_cursor = nullptr;
  g_left = 0;
  g_chunkSize = 0;
}

size_t StringArena_BaseSize() { return g_baseSize; }
