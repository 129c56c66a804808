#pragma once
// The script enums that more than one compiled file reads: each member is the whole number the
// scripts' enum gives it, inlined where it is read as the script compiler inlines it.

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

}  // namespace kfl::enums
