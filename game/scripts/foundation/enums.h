#pragma once
// The script enums the compiled code reads, each defined once here under the script's enum and
// member names: each member is the whole number the scripts' enum gives it, inlined where it is
// read as the script compiler inlines it. One form: a member is a `constexpr double` (a whole
// number, exact), used bare where the compiled code reads a real
// (`f.set(self, "state"_v, kfl::enums::AIState::IDLE)`, `kfl::eq(state, ...)`) and passed
// through `kfl::int64(...)` where it reads a 64-bit integer
// (`f.ret(kfl::int64(kfl::enums::InteractionResult::HIDDEN))`). Built-in constants the scripts
// write by name follow in the same form.

namespace kfl::enums {

// eDeathType: how a body leaves the world; only the chunks are ever given.
namespace eDeathType {
inline constexpr double chunks = 0;
}  // namespace eDeathType

// eState: the resting state of the creatures whose other states are names ("bonked", "eat"); a
// number never equals a name, so idle is told apart from both.
namespace eState {
inline constexpr double idle = 0;
}  // namespace eState

// InteractionResult: the answer of every resolve_interaction, and the state an InteractionHold
// keeps.
namespace InteractionResult {
inline constexpr double AVAILABLE = 0;       // shown, in range, criteria met, nothing pressed
inline constexpr double CRITERIA_UNMET = 1;  // shown and in range, criteria unmet, nothing pressed
inline constexpr double HOLDING = 2;         // a hold is in progress
inline constexpr double SUCCEEDED = 3;
inline constexpr double ABORTED = 4;  // a hold given up
inline constexpr double FAILED = 5;   // pressed while the criteria are unmet
inline constexpr double HIDDEN = 6;   // no active interaction, out of range, or not to be shown
}  // namespace InteractionResult

}  // namespace kfl::enums
