#pragma once
// The call-stack list of compiled code: records live in the frames of the running
// functions, linked from the most recent back to the first.
#include <cstdint>

struct CallStackRecord {
  CallStackRecord* m_pPrevious;
  const char* m_codeName;  // e.g. the compiled function's name
  int32_t m_line;          // source line of the statement being run, from 0
};

extern CallStackRecord* g_pCallStackHead;

inline void StackTrace_Push(CallStackRecord* record, const char* codeName, int32_t line) {
  record->m_pPrevious = g_pCallStackHead;
  record->m_codeName = codeName;
  record->m_line = line;
  g_pCallStackHead = record;
}
inline void StackTrace_Pop(CallStackRecord* record) { g_pCallStackHead = record->m_pPrevious; }
