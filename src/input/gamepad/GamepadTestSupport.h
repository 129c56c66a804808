/*
 * Collects pad events and console lines in two process-wide lists, so tests can check them after
 * the fact. Recorders installs the hooks while it lives: CreateMap fills the list behind Events(),
 * and RecordLine the one behind Lines(). Its constructor empties both, so a test sees only its own
 * entries.
 */
#pragma once
// Game-pad test support: records the pad events as they are posted and the console lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/AsyncRequests.h"
#include "runtime/RuntimeHooks.h"
#include "script/Console.h"

namespace padtest {

struct PadEvent {
  std::string type;
  int32_t pad;
};

inline std::vector<PadEvent>& Events() {
  static std::vector<PadEvent> events;
  return events;
}
inline std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

// Keeps the two fields tests look at. A missing pad_index stays -2, distinct from the -1 posted
// for a pad outside the slot table.
inline int32_t CreateMap(int32_t count, const AsyncMapPair* pairs) {
  PadEvent e{"", -2};
  for (int32_t i = 0; i < count; ++i) {
    if (std::string(pairs[i].key) == "event_type" && pairs[i].text) e.type = pairs[i].text;
    if (std::string(pairs[i].key) == "pad_index") e.pad = static_cast<int32_t>(pairs[i].real);
  }
  // Every posted record also makes an empty map of its own.
  if (!e.type.empty()) Events().push_back(e);
  return static_cast<int32_t>(Events().size());
}
inline bool MapExists(int32_t) { return true; }
inline void MapDestroy(int32_t) {}
inline void RecordLine(const char* text) { Lines().push_back(text); }

inline bool Logged(const std::string& part) {
  for (const std::string& l : Lines())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// Installs the recorders for one test.
class Recorders {
 public:
  Recorders() {
    // Static, so the address handed over stays valid beyond this constructor.
    static const AsyncMapHooks hooks{CreateMap, MapExists, MapDestroy, nullptr, nullptr};
    Async_SetMapHooks(&hooks);
    Events().clear();
    Lines().clear();
    Console_SetLogHook(RecordLine);
    Runtime_SetDiagnosticOutput(RecordLine);
  }
  ~Recorders() {
    Console_SetLogHook(nullptr);
    Runtime_SetDiagnosticOutput(nullptr);
    // Pending requests are freed while the map hooks are still installed.
    Async_FreeAll();
    Async_SetMapHooks(nullptr);
  }
  Recorders(const Recorders&) = delete;
  Recorders& operator=(const Recorders&) = delete;
};

}  // namespace padtest
