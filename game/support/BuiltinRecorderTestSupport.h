#pragma once
// A built-in swapped for a recorder while a BuiltinRecorder lives: each call's arguments are
// kept (copies, in call order), an optional look sees the call first (what holds only then: a
// buffer's bytes before its freeze), then the real routine runs, or an answer stands in for it.
// The built-in it found is put back at the end, so swaps of one name nest when they end in
// reverse order. Main thread only.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/support/kfl.h"
#include "script/FunctionTable.h"

namespace builtin_recorder {

class BuiltinRecorder;

namespace detail {
// A built-in table entry holds a bare routine: each live recorder takes one of these.
inline constexpr int kSlots = 16;
inline BuiltinRecorder*& Slot(int i) {
  static BuiltinRecorder* slots[kSlots] = {};
  return slots[i];
}
template <int I>
void Trampoline(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
template <int... I>
constexpr std::array<TRoutine, sizeof...(I)> Trampolines(std::integer_sequence<int, I...>) {
  return {Trampoline<I>...};
}
}  // namespace detail

class BuiltinRecorder {
 public:
  using Arguments = std::vector<kfl::Value>;
  using Look = std::function<void(int argc, RValue* args)>;
  // A routine (a TRoutine will do) that answers in the built-in's place.
  using Answer = std::function<void(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)>;

  explicit BuiltinRecorder(std::string name, Look look = {}, Answer answer = {})
      : m_name(std::move(name)), m_look(std::move(look)), m_answer(std::move(answer)) {
    const int32_t index = Function_FindBuiltin(m_name.c_str());
    if (index < 0) {
      ADD_FAILURE() << "no built-in " << m_name << " to record";
      return;
    }
    for (int i = 0; i < detail::kSlots; ++i)
      if (!detail::Slot(i)) {
        m_slot = i;
        break;
      }
    if (m_slot < 0) {
      ADD_FAILURE() << "more than " << detail::kSlots << " built-ins recorded at once";
      return;
    }
    detail::Slot(m_slot) = this;
    m_real = Function_Entry(index)->function;
    static constexpr auto kTrampolines = detail::Trampolines(std::make_integer_sequence<int, detail::kSlots>());
    Function_Replace(m_name.c_str(), kTrampolines[static_cast<size_t>(m_slot)]);
  }
  ~BuiltinRecorder() {
    if (m_slot < 0) return;
    Function_Replace(m_name.c_str(), m_real);
    detail::Slot(m_slot) = nullptr;
  }
  BuiltinRecorder(const BuiltinRecorder&) = delete;
  BuiltinRecorder& operator=(const BuiltinRecorder&) = delete;

  const std::vector<Arguments>& Calls() const { return m_calls; }
  void Clear() { m_calls.clear(); }
  // The routine this one stands in front of (another recorder's, when swaps nest).
  TRoutine Real() const { return m_real; }

  void Take(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    Arguments seen;
    for (int i = 0; i < argc; ++i) seen.emplace_back(kfl::Ref(&args[i]));
    m_calls.push_back(std::move(seen));
    if (m_look) m_look(argc, args);
    if (m_answer)
      m_answer(result, self, other, argc, args);
    else
      m_real(result, self, other, argc, args);
  }

 private:
  std::string m_name;
  Look m_look;
  Answer m_answer;
  TRoutine m_real = nullptr;
  int m_slot = -1;
  std::vector<Arguments> m_calls;
};

template <int I>
void detail::Trampoline(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  Slot(I)->Take(result, self, other, argc, args);
}

}  // namespace builtin_recorder
