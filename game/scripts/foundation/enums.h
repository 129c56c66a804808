#pragma once
// The script enums the compiled code reads, each defined once here under the script's enum and
// member names: each member is the whole number the scripts' enum gives it, inlined where it is
// read as the script compiler inlines it. One form: a member is a `constexpr double` (a whole
// number, exact), used bare where the compiled code reads a real
// (`f["state"_v] = kfl::enums::AIState::IDLE;`, `kfl::eq(state, ...)`) and passed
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

// InvincibilityType: why a HealthConfig takes no damage; every type but vincible protects.
namespace InvincibilityType {
inline constexpr double vincible = 0;
inline constexpr double healed = 1;
inline constexpr double damaged = 2;
inline constexpr double manual = 3;
}  // namespace InvincibilityType

// DamageResult: what a hit did to a HealthConfig.
namespace DamageResult {
inline constexpr double none = 0;
inline constexpr double damaged = 1;  // still above the minimum
inline constexpr double fatal = 2;    // at the minimum
}  // namespace DamageResult

// The fall status of a Mover (its debug words).
namespace FallStatus {
inline constexpr double FALLING = 0;
inline constexpr double LANDED = 1;  // for one step
inline constexpr double NOT_FALLING = 2;
}  // namespace FallStatus

// AIState: what an enemy's AI controller is doing.
namespace AIState {
inline constexpr double IDLE = 0;
inline constexpr double WANDER = 1;
inline constexpr double WANDER_PATH = 2;
inline constexpr double EVADE = 3;
inline constexpr double FOLLOW = 4;
inline constexpr double FOLLOW_PATH = 5;
inline constexpr double MOVE_TO = 6;
inline constexpr double MOVE_TO_PATH = 7;
inline constexpr double ATTACK = 8;
}  // namespace AIState

// TargetIntention: what an enemy means to do about its target.
namespace TargetIntention {
inline constexpr double ATTACK = 0;
inline constexpr double EVADE = 1;
inline constexpr double MOVE_TO = 2;
inline constexpr double FOLLOW = 3;
inline constexpr double INTERACT = 4;
inline constexpr double NONE = 5;
}  // namespace TargetIntention

// TargetRangeStatus: where the target stands for the enemy.
namespace TargetRangeStatus {
inline constexpr double TOO_CLOSE = 0;
inline constexpr double IN_RANGE = 1;
inline constexpr double OUT_OF_RANGE_IN_SIGHT = 2;
inline constexpr double OUT_OF_RANGE_NO_LOS = 3;
inline constexpr double OUT_OF_SIGHT = 4;
inline constexpr double NONE = 5;
}  // namespace TargetRangeStatus

// LosStatus: the cached line-of-sight answer.
namespace LosStatus {
inline constexpr double NONE = -1;
inline constexpr double NO_LOS = 0;
inline constexpr double HAS_LOS = 1;
}  // namespace LosStatus

// CameraState: how the game camera follows its target.
namespace CameraState {
inline constexpr double HOLD = 0;  // a target, but the camera stays
inline constexpr double FOLLOW = 1;
inline constexpr double FREE = 2;  // moved by its move vector
inline constexpr double NO_TARGET = 3;
}  // namespace CameraState

// GUIAlign: how a GUI element is placed along one axis of its scene.
namespace GUIAlign {
inline constexpr double NONE = 0;
inline constexpr double START = 1;
inline constexpr double START_FOLLOW = 2;
inline constexpr double END = 3;
inline constexpr double END_FOLLOW = 4;
inline constexpr double CENTER = 5;
}  // namespace GUIAlign

// The GUI controller's states: what its step and draw do.
namespace GUIState {
inline constexpr double NO_SCENE = 0;
inline constexpr double BARS_IN = 1;   // cinematic bars sliding in, or held
inline constexpr double BARS_OUT = 2;  // cinematic bars sliding out
inline constexpr double SCENE = 3;     // the active scene shown
inline constexpr double TRANSITION = 4;
}  // namespace GUIState

// TransitionState: the screen transition's state, and the type a caller plays (CLOSE to
// OPEN_HOLD).
namespace TransitionState {
inline constexpr double IDLE = 0;
inline constexpr double FINISHED = 1;
inline constexpr double WAITING = 2;
inline constexpr double CLOSE = 3;
inline constexpr double OPEN = 4;
inline constexpr double CLOSE_HOLD = 5;
inline constexpr double OPEN_HOLD = 6;
}  // namespace TransitionState

// BubbleState: the breath bubbles of the HUD.
namespace BubbleState {
inline constexpr double POPPING = 0;
inline constexpr double REGEN = 1;
inline constexpr double DONE = 2;  // idle and not drawn
}  // namespace BubbleState

// CurveLoopType: how a timed curve handler runs past its end.
namespace CurveLoopType {
inline constexpr double LOOPED = 0;
inline constexpr double PINGPONG = 1;
inline constexpr double ONCE = 2;
inline constexpr double REVERSE_STOP = 3;
}  // namespace CurveLoopType

// TimePhase: the phases of the in-game day, by the hour each begins at.
namespace TimePhase {
inline constexpr double NIGHT = 0;
inline constexpr double SUNRISE = 11;
inline constexpr double DAY = 12;
inline constexpr double SUNSET = 23;
}  // namespace TimePhase

// The land types of the island, by get_land_string's names.
namespace LandType {
inline constexpr double GRASS = 0;
inline constexpr double SAND = 1;
inline constexpr double SEA = 2;
inline constexpr double SHALLOWS = 3;
}  // namespace LandType

// The states of a Scaler (the words of its debug text).
namespace ScalerState {
inline constexpr double APPEARING = 0;
inline constexpr double APPEARED = 1;
inline constexpr double DISAPPEARING = 2;
inline constexpr double DISAPPEARED = 3;
inline constexpr double FLICKER = 4;
inline constexpr double FLIPPING = 5;
inline constexpr double CUSTOM_CURVE = 6;
}  // namespace ScalerState

// The modes of an Easer.
namespace EaserState {
inline constexpr double IDLE = 0;
inline constexpr double ANGLE = 1;      // easing an angle
inline constexpr double VALUE = 2;      // easing a value
inline constexpr double OSCILLATE = 3;  // between two bounds
}  // namespace EaserState

// InputType: the device kind of an input binding.
namespace InputType {
inline constexpr double NONE = 0;
inline constexpr double GAMEPAD = 1;
inline constexpr double MOUSE = 2;
inline constexpr double KEYBOARD = 3;
}  // namespace InputType

// The kinds of the 3D shader lights.
namespace LightType {
inline constexpr double POINT = 0;
inline constexpr double CONE = 1;
}  // namespace LightType

// The primitive kinds of draw_primitive_begin and vertex_submit: built-in constants, named as the
// scripts write them.
inline constexpr double pr_pointlist = 1;
inline constexpr double pr_linelist = 2;
inline constexpr double pr_linestrip = 3;
inline constexpr double pr_trianglelist = 4;
inline constexpr double pr_trianglestrip = 5;
inline constexpr double pr_trianglefan = 6;

// The instance keywords: no instance, and every instance.
inline constexpr double noone = -4;
inline constexpr double all = -3;

// The text alignments of draw_set_halign and draw_set_valign.
inline constexpr double fa_left = 0;
inline constexpr double fa_center = 1;
inline constexpr double fa_right = 2;
inline constexpr double fa_top = 0;
inline constexpr double fa_middle = 1;
inline constexpr double fa_bottom = 2;

// The blend modes of gpu_set_blendmode, and the blend factors of gpu_set_blendmode_ext.
inline constexpr double bm_normal = 0;
inline constexpr double bm_add = 1;
inline constexpr double bm_max = 2;
inline constexpr double bm_subtract = 3;
inline constexpr double bm_zero = 1;
inline constexpr double bm_one = 2;
inline constexpr double bm_src_color = 3;
inline constexpr double bm_inv_src_color = 4;
inline constexpr double bm_src_alpha = 5;
inline constexpr double bm_inv_src_alpha = 6;
inline constexpr double bm_dest_alpha = 7;
inline constexpr double bm_inv_dest_alpha = 8;
inline constexpr double bm_dest_color = 9;
inline constexpr double bm_inv_dest_color = 10;
inline constexpr double bm_src_alpha_sat = 11;

// The comparisons of gpu_set_zfunc and gpu_set_alphatestfunc.
inline constexpr double cmpfunc_never = 1;
inline constexpr double cmpfunc_less = 2;
inline constexpr double cmpfunc_equal = 3;
inline constexpr double cmpfunc_lessequal = 4;
inline constexpr double cmpfunc_greater = 5;
inline constexpr double cmpfunc_notequal = 6;
inline constexpr double cmpfunc_greaterequal = 7;
inline constexpr double cmpfunc_always = 8;

// The data structure kinds of ds_exists.
inline constexpr double ds_type_map = 1;
inline constexpr double ds_type_list = 2;
inline constexpr double ds_type_stack = 3;
inline constexpr double ds_type_queue = 4;
inline constexpr double ds_type_grid = 5;
inline constexpr double ds_type_priority = 6;

// The buffer kinds of buffer_create, and the data types of the buffer reads and writes.
inline constexpr double buffer_fixed = 0;
inline constexpr double buffer_grow = 1;
inline constexpr double buffer_wrap = 2;
inline constexpr double buffer_fast = 3;
inline constexpr double buffer_u8 = 1;
inline constexpr double buffer_s8 = 2;
inline constexpr double buffer_u16 = 3;
inline constexpr double buffer_s16 = 4;
inline constexpr double buffer_u32 = 5;
inline constexpr double buffer_s32 = 6;
inline constexpr double buffer_f16 = 7;
inline constexpr double buffer_f32 = 8;
inline constexpr double buffer_f64 = 9;
inline constexpr double buffer_bool = 10;
inline constexpr double buffer_string = 11;
inline constexpr double buffer_u64 = 12;
inline constexpr double buffer_text = 13;

// The bases of buffer_seek.
inline constexpr double buffer_seek_start = 0;
inline constexpr double buffer_seek_relative = 1;
inline constexpr double buffer_seek_end = 2;

}  // namespace kfl::enums
