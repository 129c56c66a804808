// The particle built-ins: types, systems, particles, emitters, simple effects and
// particle_get_info.
#include <cstring>

#include "drawing/sprites/CSprite.h"
#include "layers/LayerArgs.h"
#include "layers/Layers.h"
#include "layers/Particles.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefTypes.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/objects/ZQObject.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// The signature the function table expects: r takes the result, the two instances are unused and
// so have no name, and a holds argc arguments.
#define PART_BUILTIN(name) void name(RValue& r, CInstance*, CInstance*, int argc, RValue* a)

// Turns argument i into an index into one of the particle tables. The table is passed along with
// the kind of reference so that ArgGetRef can check the value against it; its pointers are viewed
// as void pointers because that function is shared by all kinds.
template <class T>
int32_t RefArg(const RValue* a, int i, uint32_t code, const std::vector<T*>& table, bool quiet) {
  return ArgGetRef(a, i, code, static_cast<int32_t>(table.size()), reinterpret_cast<void* const*>(table.data()),
                   quiet);
}
// Callers pass quiet where an unknown id is an ordinary case, as in the exists built-ins, or where
// the same argument has already been read once without it.
int32_t SysArg(const RValue* a, int i = 0, bool quiet = false) {
  return RefArg(a, i, kRefParticleSystem, Particle_Systems(), quiet);
}
int32_t TypeArg(const RValue* a, int i = 0, bool quiet = false) {
  return RefArg(a, i, kRefParticleType, Particle_Types(), quiet);
}
// Resources are the stored system descriptions from which live systems are built, so they have
// their own table and reference kind.
int32_t ResourceArg(const RValue* a, int i, bool quiet = false) {
  return RefArg(a, i, kRefParticleAsset, Particle_Resources(), quiet);
}
// Emitters are numbered within their system, so the system argument must be resolved first. An
// unknown system gives an empty table, in which no index fits. That table is static because RefArg
// takes it by reference.
int32_t EmitterArg(const RValue* a, int32_t system, int i = 1, bool quiet = false) {
  const CParticleSystem* s = ParticleSystem_Get(system);
  static const std::vector<CParticleEmitter*> kNone;
  return RefArg(a, i, kRefParticleEmitter, s ? s->emitters : kNone, quiet);
}
// Null for an unknown type, which TYPE_SETTER tests before it runs a body.
CParticleType* TypeOf(const RValue* a) { return ParticleType_Get(TypeArg(a)); }
CParticleSystem* SysOf(const RValue* a) { return ParticleSystem_Get(SysArg(a)); }
// The live emitter named by arguments 0 and 1.
CParticleEmitter* LiveEmitterOf(const RValue* a) {
  // The system index is needed twice: to pick the emitter table and to fetch the emitter from it.
  const int32_t s = SysArg(a);
  CParticleEmitter* e = ParticleEmitter_Get(s, EmitterArg(a, s));
  // A slot can still hold an emitter that is no longer live; callers see that as null too.
  return e && e->live ? e : nullptr;
}

// Reads a time unit that may only be 0 or 1. The value is written to unit even when it is refused,
// so callers must test the result first.
bool TimeUnitArg(const RValue* a, int i, int32_t* unit) {
  *unit = ArgGetInt32(a, i);
  if (*unit == 0 || *unit == 1) return true;
  // The position in the message is fixed at 5, which fits both callers: they pass index 4, and
  // positions count from 1.
  ReportRuntimeError("%s invalid argument %d expecting a time source unit", ArgGet_CurrentName(), 5);
  return false;
}

// A layer named or given by id in argument i of the target room; reports a missing one.
CLayer* LayerArg(const RValue* a, int i) {
  // A null result has already been reported here, so callers just return.
  CLayer* l = LayerArgs_Layer(Layer_GetTargetRoom(), a, i);
  if (l) return l;
  // The kind of the argument picks the message: a string is shown as a name, anything else as a
  // number.
  if (RValue_GetKind(&a[i]) == VALUE_STRING)
    ReportRuntimeError("%s invalid argument %d layer name (%s) does not exist", ArgGet_CurrentName(), i + 1,
                       ArgGetString(a, i));
  else
    ReportRuntimeError("%s invalid argument %d layer ID (%d) does not exist", ArgGet_CurrentName(), i + 1,
                       ArgGetInt32(a, i));
  return nullptr;
}

// ---------------------------------------------------------------- Types.

PART_BUILTIN(F_TypeCreate) {
  (void)argc, (void)a;
  // The result is a reference tagged as a particle type, not a bare number.
  RValue_ResultRef(r, kRefParticleType, ParticleType_Create());
}
PART_BUILTIN(F_TypeDestroy) {
  (void)argc, (void)r;
  ParticleType_Destroy(TypeArg(a));
}
PART_BUILTIN(F_TypeExists) {
  (void)argc;
  // Read quietly, because an unknown id is a valid question with the answer 0.
  RValue_ResultReal(r, ParticleType_Exists(TypeArg(a, 0, true)) ? 1 : 0);
}
PART_BUILTIN(F_TypeClear) {
  (void)argc, (void)r;
  ParticleType_Clear(TypeArg(a));
}

// Setters: each reads the type, then its own arguments.
#define TYPE_SETTER(name, body)    \
  PART_BUILTIN(name) {             \
    (void)argc, (void)r;           \
    CParticleType* t = TypeOf(a);  \
    if (!t) return;                \
    body;                          \
  }

// Choosing a shape sets the sprite to -1, so the last call of the two decides how particles look.
// In these bodies a comma outside round brackets would split the macro argument, since braces do
// not protect it; declare one variable per statement.
TYPE_SETTER(F_TypeShape, t->shape = ArgGetInt32(a, 1); t->sprite = -1)
TYPE_SETTER(F_TypeSprite, {
  const int32_t sprite = ArgGetRefChecked(a, 1, kRefSprite, Sprite_Exists, false);
  if (!Sprite_Exists(sprite)) return;
  t->sprite = sprite;
  t->animate = ArgGetBool(a, 2);
  t->stretch = ArgGetBool(a, 3);
  t->randomFrame = ArgGetBool(a, 4);
})
TYPE_SETTER(F_TypeSubimage, t->frame = ArgGetInt32(a, 1))
TYPE_SETTER(F_TypeSize, {
  t->sizeXMin = t->sizeYMin = ArgGetFloat(a, 1);
  t->sizeXMax = t->sizeYMax = ArgGetFloat(a, 2);
  t->sizeXIncr = t->sizeYIncr = ArgGetFloat(a, 3);
  t->sizeXWiggle = t->sizeYWiggle = ArgGetFloat(a, 4);
})
TYPE_SETTER(F_TypeSizeX, {
  t->sizeXMin = ArgGetFloat(a, 1);
  t->sizeXMax = ArgGetFloat(a, 2);
  t->sizeXIncr = ArgGetFloat(a, 3);
  t->sizeXWiggle = ArgGetFloat(a, 4);
})
TYPE_SETTER(F_TypeSizeY, {
  t->sizeYMin = ArgGetFloat(a, 1);
  t->sizeYMax = ArgGetFloat(a, 2);
  t->sizeYIncr = ArgGetFloat(a, 3);
  t->sizeYWiggle = ArgGetFloat(a, 4);
})
TYPE_SETTER(F_TypeScale, t->xscale = ArgGetFloat(a, 1); t->yscale = ArgGetFloat(a, 2))
TYPE_SETTER(F_TypeLife, t->lifeMin = ArgGetInt32(a, 1); t->lifeMax = ArgGetInt32(a, 2))
TYPE_SETTER(F_TypeStep, t->stepNumber = ArgGetInt32(a, 1); t->stepType = TypeArg(a, 2, true))
TYPE_SETTER(F_TypeDeath, t->deathNumber = ArgGetInt32(a, 1); t->deathType = TypeArg(a, 2, true))
TYPE_SETTER(F_TypeSpeed, {
  t->speedMin = ArgGetFloat(a, 1);
  t->speedMax = ArgGetFloat(a, 2);
  t->speedIncr = ArgGetFloat(a, 3);
  t->speedWiggle = ArgGetFloat(a, 4);
})
TYPE_SETTER(F_TypeDirection, {
  t->dirMin = ArgGetFloat(a, 1);
  t->dirMax = ArgGetFloat(a, 2);
  t->dirIncr = ArgGetFloat(a, 3);
  t->dirWiggle = ArgGetFloat(a, 4);
})
TYPE_SETTER(F_TypeOrientation, {
  t->angMin = ArgGetFloat(a, 1);
  t->angMax = ArgGetFloat(a, 2);
  t->angIncr = ArgGetFloat(a, 3);
  t->angWiggle = ArgGetFloat(a, 4);
  t->angRelative = ArgGetBool(a, 5);
})
TYPE_SETTER(F_TypeGravity, t->gravAmount = ArgGetFloat(a, 1); t->gravDir = ArgGetFloat(a, 2))
TYPE_SETTER(F_TypeColour1, t->colourMode = 0; t->colour[0] = ArgGetInt32(a, 1))
TYPE_SETTER(F_TypeColour2, t->colourMode = 1; t->colour[0] = ArgGetInt32(a, 1); t->colour[1] = ArgGetInt32(a, 2))
TYPE_SETTER(F_TypeColour3, {
  t->colourMode = 2;
  for (int k = 0; k < 3; ++k) t->colour[k] = ArgGetInt32(a, 1 + k);
})
TYPE_SETTER(F_TypeColourMix, t->colourMode = 5; t->colour[0] = ArgGetInt32(a, 1); t->colour[1] = ArgGetInt32(a, 2))
TYPE_SETTER(F_TypeColourRGB, {
  t->colourMode = 3;
  for (int k = 0; k < 6; ++k) t->colour[k] = ArgGetInt32(a, 1 + k);
})
TYPE_SETTER(F_TypeColourHSV, {
  t->colourMode = 4;
  for (int k = 0; k < 6; ++k) t->colour[k] = ArgGetInt32(a, 1 + k);
})
TYPE_SETTER(F_TypeAlpha1, t->alpha1 = t->alpha2 = t->alpha3 = ArgGetFloat(a, 1))
TYPE_SETTER(F_TypeAlpha2, {
  t->alpha1 = ArgGetFloat(a, 1);
  t->alpha3 = ArgGetFloat(a, 2);
  t->alpha2 = (t->alpha1 + t->alpha3) / 2;
})
TYPE_SETTER(F_TypeAlpha3, t->alpha1 = ArgGetFloat(a, 1); t->alpha2 = ArgGetFloat(a, 2); t->alpha3 = ArgGetFloat(a, 3))
TYPE_SETTER(F_TypeBlend, t->additive = ArgGetBool(a, 1))

// ---------------------------------------------------------------- Systems.

int32_t CreateFrom(const RValue* a, int i, int32_t layer, bool persistent) {
  // Read quietly because the check below reports the failure in its own words.
  const int32_t res = ResourceArg(a, i, true);
  if (!ParticleResource_Get(res)) {
    ReportRuntimeError("%s particle system resource %d does not exist", ArgGet_CurrentName(), res);
    // -1 travels back to the script as an invalid system reference.
    return -1;
  }
  return ParticleSystem_CreateFromResource(res, layer, persistent);
}

// The one optional argument is a resource to build the system from. Without it an empty system is
// made; both forms use layer -1 and are persistent.
PART_BUILTIN(F_SystemCreate) {
  RValue_ResultRef(r, kRefParticleSystem, -1);
  const int32_t id = argc >= 1 ? CreateFrom(a, 0, -1, true) : ParticleSystem_Create(-1, true);
  RValue_ResultRef(r, kRefParticleSystem, id);
}
// Arguments are a layer, an optional persistent flag and an optional resource. The table registers
// it with a count of -1, so the check for at least one argument is made here.
PART_BUILTIN(F_SystemCreateLayer) {
  // Set first so that the early returns below leave an invalid reference instead of an unset
  // result.
  RValue_ResultRef(r, kRefParticleSystem, -1);
  if (argc < 1) {
    ReportRuntimeError("%s() - wrong number of arguments", ArgGet_CurrentName());
    return;
  }
  CLayer* layer = LayerArg(a, 0);
  if (!layer) return;
  // Without the flag the system is not persistent, the opposite of a system made without a layer.
  const bool persistent = argc >= 2 && ArgGetBool(a, 1);
  // A resource can only be given together with the flag, since it is the third argument.
  const int32_t id = argc >= 3 ? CreateFrom(a, 2, layer->m_id, persistent) : ParticleSystem_Create(layer->m_id, persistent);
  RValue_ResultRef(r, kRefParticleSystem, id);
}
PART_BUILTIN(F_SystemDestroy) {
  (void)argc, (void)r;
  // Destroying with an id that is already gone is a usual clean-up step, so it is read quietly.
  ParticleSystem_Destroy(SysArg(a, 0, true));
}
PART_BUILTIN(F_SystemExists) {
  (void)argc;
  RValue_ResultReal(r, ParticleSystem_Exists(SysArg(a, 0, true)) ? 1 : 0);
}
PART_BUILTIN(F_SystemClear) {
  (void)argc, (void)r;
  const int32_t id = SysArg(a);
  // The id is tested first, so the reset only runs on a system that exists.
  if (ParticleSystem_Exists(id)) ParticleSystem_Reset(id, true);
}

// SysOf reads the system argument with errors on. Bodies that need the id and not the pointer read
// it again quietly, so that one bad argument is not reported twice.
#define SYSTEM_SETTER(name, body)  \
  PART_BUILTIN(name) {             \
    (void)argc, (void)r;           \
    CParticleSystem* s = SysOf(a); \
    if (!s) return;                \
    body;                          \
  }
SYSTEM_SETTER(F_SystemDrawOrder, s->oldToNew = ArgGetBool(a, 1))
SYSTEM_SETTER(F_SystemDepth, ParticleSystem_SetDepth(SysArg(a, 0, true), ArgGetFloat(a, 1)))
SYSTEM_SETTER(F_SystemColour, s->colour = ArgGetInt32(a, 1); s->alpha = ArgGetFloat(a, 2))
SYSTEM_SETTER(F_SystemPosition, s->x = ArgGetFloat(a, 1); s->y = ArgGetFloat(a, 2))
SYSTEM_SETTER(F_SystemAngle, s->angle = ArgGetFloat(a, 1))
SYSTEM_SETTER(F_SystemAutoUpdate, s->automaticUpdate = ArgGetBool(a, 1))
SYSTEM_SETTER(F_SystemAutoDraw, s->automaticDraw = ArgGetBool(a, 1))
SYSTEM_SETTER(F_SystemUpdate, ParticleSystem_Update(SysArg(a, 0, true)))
SYSTEM_SETTER(F_SystemDrawIt, ParticleSystem_Draw(SysArg(a, 0, true), 0xFFFFFF, 1))
SYSTEM_SETTER(F_SystemGlobalSpace, s->globalSpace = ArgGetBool(a, 1))
SYSTEM_SETTER(F_SystemLayer, {
  if (CLayer* layer = LayerArg(a, 1)) ParticleSystem_SetLayer(SysArg(a, 0, true), layer->m_id);
})
PART_BUILTIN(F_SystemGetLayer) {
  (void)argc;
  // -1 stays as the answer when the system does not exist.
  RValue_ResultReal(r, -1);
  const int32_t id = SysArg(a);
  if (ParticleSystem_Exists(id)) RValue_ResultReal(r, ParticleSystem_GetLayer(id));
}

// ---------------------------------------------------------------- Particles.

PART_BUILTIN(F_ParticlesCreate) {
  (void)argc, (void)r;
  // Arguments are system, x, y, type and number. The colour is switched off, so the trailing 0 is
  // only a filler.
  ParticleSystem_CreateParticles(SysArg(a), ArgGetFloat(a, 1), ArgGetFloat(a, 2), TypeArg(a, 3), ArgGetInt32(a, 4),
                                 false, 0);
}
PART_BUILTIN(F_ParticlesCreateColour) {
  (void)argc, (void)r;
  // The colour sits before the number, so the number moves from index 4 to 5 and the colour is
  // read from 4.
  ParticleSystem_CreateParticles(SysArg(a), ArgGetFloat(a, 1), ArgGetFloat(a, 2), TypeArg(a, 3), ArgGetInt32(a, 5),
                                 true, ArgGetInt32(a, 4));
}
PART_BUILTIN(F_ParticlesBurst) {
  (void)argc, (void)r;
  // Takes a resource as its last argument, where the two functions above take a particle type.
  ParticleSystem_BurstResource(SysArg(a), ArgGetFloat(a, 1), ArgGetFloat(a, 2), ResourceArg(a, 3));
}
PART_BUILTIN(F_ParticlesClear) {
  (void)argc, (void)r;
  ParticleSystem_ClearParticles(SysArg(a));
}
PART_BUILTIN(F_ParticlesCount) {
  (void)argc;
  // Gives r a number before the system argument is read, as that read may report an error.
  RValue_ResultReal(r, 0);
  RValue_ResultReal(r, ParticleSystem_CountParticles(SysArg(a)));
}

// ---------------------------------------------------------------- Emitters.

PART_BUILTIN(F_EmitterCreate) {
  (void)argc;
  // The invalid reference is in place before the system is looked up and is then replaced by the
  // new emitter's index.
  RValue_ResultRef(r, kRefParticleEmitter, -1);
  RValue_ResultRef(r, kRefParticleEmitter, ParticleEmitter_Create(SysArg(a)));
}
PART_BUILTIN(F_EmitterDestroy) {
  (void)argc, (void)r;
  // Both reads are quiet. The system comes first because the emitter index only has meaning inside
  // it.
  const int32_t s = SysArg(a, 0, true);
  ParticleEmitter_Destroy(s, EmitterArg(a, s, 1, true));
}
PART_BUILTIN(F_EmitterDestroyAll) {
  (void)argc, (void)r;
  ParticleEmitter_DestroyAll(SysArg(a));
}
PART_BUILTIN(F_EmitterExists) {
  (void)argc;
  const int32_t s = SysArg(a, 0, true);
  const CParticleEmitter* e = ParticleEmitter_Get(s, EmitterArg(a, s, 1, true));
  // Finding the slot is not enough: an emitter that is no longer live counts as missing.
  RValue_ResultReal(r, e && e->live ? 1 : 0);
}
PART_BUILTIN(F_EmitterClear) {
  (void)argc, (void)r;
  const int32_t s = SysArg(a);
  ParticleEmitter_Clear(s, EmitterArg(a, s));
}

// Arguments 0 and 1 name the emitter, so the bodies read their own values from index 2 on. An
// emitter that is missing or not live is left alone.
#define EMITTER_SETTER(name, body)       \
  PART_BUILTIN(name) {                   \
    (void)argc, (void)r;                 \
    CParticleEmitter* e = LiveEmitterOf(a); \
    if (!e) return;                      \
    body;                                \
  }
EMITTER_SETTER(F_EmitterEnable, e->enabled = ArgGetBool(a, 2))
EMITTER_SETTER(F_EmitterRelative, e->relative = ArgGetBool(a, 2))
EMITTER_SETTER(F_EmitterRegion, {
  e->xmin = ArgGetFloat(a, 2);
  e->xmax = ArgGetFloat(a, 3);
  e->ymin = ArgGetFloat(a, 4);
  e->ymax = ArgGetFloat(a, 5);
  e->shape = ArgGetInt32(a, 6);
  e->distribution = ArgGetInt32(a, 7);
})
PART_BUILTIN(F_EmitterDelay) {
  (void)argc, (void)r;
  CParticleEmitter* e = LiveEmitterOf(a);
  int32_t unit = 1;
  // The unit is tested before the emitter, so a bad unit is reported even if there is no emitter.
  // Either failure leaves the old delay whole, as nothing has been written yet.
  if (!TimeUnitArg(a, 4, &unit) || !e) return;
  e->delayMin = ArgGetFloat(a, 2);
  e->delayMax = ArgGetFloat(a, 3);
  e->delayUnit = unit;
  // Rolling takes only the emitter, so the new range and unit must already be stored or it would
  // draw from the old ones.
  ParticleEmitter_RollDelay(e);
}
PART_BUILTIN(F_EmitterInterval) {
  (void)argc, (void)r;
  CParticleEmitter* e = LiveEmitterOf(a);
  int32_t unit = 1;
  // Works as for the delay: check everything first, then store the three fields, then roll.
  if (!TimeUnitArg(a, 4, &unit) || !e) return;
  e->intervalMin = ArgGetFloat(a, 2);
  e->intervalMax = ArgGetFloat(a, 3);
  e->intervalUnit = unit;
  // Has to come last, because it reads the range from the emitter.
  ParticleEmitter_RollInterval(e);
}
PART_BUILTIN(F_EmitterBurst) {
  (void)argc, (void)r;
  const int32_t s = SysArg(a);
  const int32_t em = EmitterArg(a, s);
  const int32_t type = TypeArg(a, 2);
  // A burst takes a whole number; the fraction is cut towards zero, so 2.9 becomes 2 and -0.5
  // becomes 0.
  ParticleEmitter_Burst(s, em, type, static_cast<float>(static_cast<int64_t>(ArgGetFloat(a, 3))));
}
PART_BUILTIN(F_EmitterStream) {
  (void)argc, (void)r;
  const int32_t s = SysArg(a);
  const int32_t em = EmitterArg(a, s);
  const int32_t type = TypeArg(a, 2);
  // The arguments are all read before this test. The two failures are told apart on the console:
  // no such system, or no such emitter in it.
  if (!ParticleSystem_Exists(s)) {
    OutputConsole_Printf("part_emitter_stream :: particle system does not exist!\n");
    return;
  }
  CParticleEmitter* e = ParticleEmitter_Get(s, em);
  if (!e) {
    OutputConsole_Printf("part_emitter_stream :: specified emitter does not exist\n");
    return;
  }
  // Streaming only stores the number and the type; no particle is made by this call. The number
  // keeps its fraction here, unlike in a burst.
  e->number = ArgGetFloat(a, 3);
  e->type = type;
}

// ---------------------------------------------------------------- Simple effects.

void Effect(int32_t system, const RValue* a, int first) {
  SimpleEffect_Create(system, ArgGetInt32(a, first), ArgGetFloat(a, first + 1), ArgGetFloat(a, first + 2),
                      ArgGetInt32(a, first + 3), ArgGetInt32(a, first + 4));
}
PART_BUILTIN(F_EffectBelow) {
  (void)argc, (void)r;
  // The set-up must run before SimpleEffect_System is asked for one of the two effect systems.
  SimpleEffect_Init();
  Effect(SimpleEffect_System(false), a, 0);
}
PART_BUILTIN(F_EffectAbove) {
  (void)argc, (void)r;
  SimpleEffect_Init();
  Effect(SimpleEffect_System(true), a, 0);
}
// Each layer remembers one particle system for its effects. It is made on first use and made again
// if the old one has since been destroyed, so several effects on a layer share a system.
void EffectOnLayer(CLayer* layer, const RValue* a) {
  if (!ParticleSystem_Exists(layer->m_effectParticleSystem))
    layer->m_effectParticleSystem = ParticleSystem_Create(layer->m_id, false);
  Effect(layer->m_effectParticleSystem, a, 1);
}
PART_BUILTIN(F_EffectLayer) {
  (void)argc, (void)r;
  // Looks the layer up without LayerArg, so a missing one gives the single fixed text below and
  // not the message with its name or id.
  CLayer* layer = LayerArgs_Layer(Layer_GetTargetRoom(), a, 0);
  if (!layer) {
    ReportRuntimeErrorText("Specified layer does not exist");
    return;
  }
  EffectOnLayer(layer, a);
}
PART_BUILTIN(F_EffectDepth) {
  (void)argc, (void)r;
  CLayerRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  const int32_t depth = ArgGetInt32(a, 0);
  // An existing layer at this depth is used if the search finds one, and a dynamic layer is made
  // only otherwise. Repeated effects at one depth can thus share a layer and its system.
  CLayer* layer = LayerManager_FindLayerAtDepth(room, depth, true);
  if (!layer) layer = LayerManager_AddDynamicLayer(room, depth);
  if (layer) EffectOnLayer(layer, a);
}
PART_BUILTIN(F_EffectClear) {
  (void)argc, (void)r, (void)a;
  SimpleEffect_Clear();
}

// ---------------------------------------------------------------- particle_get_info.

class InfoStruct {
 public:
  // The object must be stored in the value, with its kind set, before Struct_InitPlainObject is
  // called, because that function is handed the value and not the object.
  explicit InfoStruct(RValue* out) {
    m_object = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    out->m_pObj = m_object;
    out->m_flags = 0;
    out->m_kind = VALUE_OBJECT;
    Struct_InitPlainObject(out);
    ZQObjectBase::SetClassName(m_object, "___struct___");
  }
  void Real(const char* key, double v) {
    RValue value;
    RValue_SetReal(&value, v);
    Add(key, &value);
  }
  // A bool value holds 1 or 0 in its real field; only the kind tells it from a number.
  void Bool(const char* key, bool b) {
    RValue value;
    value.m_real = b ? 1 : 0;
    value.m_flags = 0;
    value.m_kind = VALUE_BOOL;
    Add(key, &value);
  }
  // Null text becomes an empty string. The local string is released by its holder after it has
  // been added.
  void Text(const char* key, const char* text) {
    RValueHolder v;
    RValue_ConstructString(v.Get(), text ? text : "");
    Add(key, v.Get());
  }
  // All members get the same flags, so scripts can list, change and remove them as with a struct
  // of their own.
  void Add(const char* key, const RValue* v) {
    m_object->AddValue(key, v, kRVEnumerable | kRVConfigurable | kRVWritable);
  }

 private:
  // Borrowed from the value passed to the constructor.
  ZQObjectBase* m_object;
};

// Describes a particle type as a struct. For an unknown id the members still appear, filled with
// the defaults of a new type, while "ind" shows the id asked for; an emitter without a type thus
// still has a complete "parttype".
void DescribeType(int32_t id, RValue* out) {
  InfoStruct s(out);
  // Must live as long as t does, because t may point to it.
  const CParticleType none;
  const CParticleType* t = ParticleType_Get(id);
  if (!t) t = &none;
  s.Real("ind", id);
  s.Real("sprite", t->sprite);
  s.Real("frame", t->frame);
  s.Bool("animate", t->animate);
  s.Bool("stretch", t->stretch);
  s.Bool("random", t->randomFrame);
  s.Real("shape", t->shape);
  const std::pair<const char*, float> reals1[] = {
      {"size_xmin", t->sizeXMin},   {"size_xmax", t->sizeXMax},     {"size_ymin", t->sizeYMin},
      {"size_ymax", t->sizeYMax},   {"size_xincr", t->sizeXIncr},   {"size_yincr", t->sizeYIncr},
      {"size_xwiggle", t->sizeXWiggle}, {"size_ywiggle", t->sizeYWiggle}, {"xscale", t->xscale},
      {"yscale", t->yscale}};
  for (const auto& [k, v] : reals1) s.Real(k, v);
  const std::pair<const char*, int32_t> ints[] = {{"life_min", t->lifeMin},     {"life_max", t->lifeMax},
                                                  {"death_type", t->deathType}, {"death_number", t->deathNumber},
                                                  {"step_type", t->stepType},   {"step_number", t->stepNumber}};
  for (const auto& [k, v] : ints) s.Real(k, v);
  const std::pair<const char*, float> reals2[] = {
      {"speed_min", t->speedMin}, {"speed_max", t->speedMax}, {"speed_incr", t->speedIncr},
      {"speed_wiggle", t->speedWiggle}, {"dir_min", t->dirMin}, {"dir_max", t->dirMax},
      {"dir_incr", t->dirIncr},   {"dir_wiggle", t->dirWiggle}, {"grav_amount", t->gravAmount},
      {"grav_dir", t->gravDir},   {"ang_min", t->angMin},     {"ang_max", t->angMax},
      {"ang_incr", t->angIncr},   {"ang_wiggle", t->angWiggle}};
  for (const auto& [k, v] : reals2) s.Real(k, v);
  s.Bool("ang_relative", t->angRelative);
  // Only the first three colour entries are given. The RGB and HSV setters fill six, and neither
  // the rest nor the colour mode is part of the struct.
  s.Real("color1", t->colour[0]);
  s.Real("color2", t->colour[1]);
  s.Real("color3", t->colour[2]);
  s.Real("alpha1", t->alpha1);
  // After part_type_alpha2 this is the midpoint of the other two: 1 and 0 give 0.5.
  s.Real("alpha2", t->alpha2);
  s.Real("alpha3", t->alpha3);
  s.Bool("additive", t->additive);
}

void DescribeEmitter(const CParticleEmitter* e, RValue* out) {
  InfoStruct s(out);
  s.Text("name", e->name);
  s.Real("mode", e->mode);
  s.Real("number", e->number);
  s.Bool("relative", e->relative);
  s.Real("delay_min", e->delayMin);
  s.Real("delay_max", e->delayMax);
  s.Real("delay_unit", e->delayUnit);
  s.Real("interval_min", e->intervalMin);
  s.Real("interval_max", e->intervalMax);
  s.Real("interval_unit", e->intervalUnit);
  s.Real("xmin", e->xmin);
  s.Real("xmax", e->xmax);
  s.Real("ymin", e->ymin);
  s.Real("ymax", e->ymax);
  s.Real("distribution", e->distribution);
  s.Real("shape", e->shape);
  s.Bool("enabled", e->enabled);
  // The type is described in full inside the emitter's struct, so a script needs no second call to
  // read it.
  RValueHolder type;
  DescribeType(e->type, type.Get());
  s.Add("parttype", type.Get());
}

// Makes a script array of emitter structs in the order of the vector. An empty vector gives an
// empty array, not an undefined value.
void EmitterArray(const std::vector<const CParticleEmitter*>& emitters, RValue* out) {
  out->m_pArray = RefArray_Create();
  // The owner is set before the first element is stored through RefArray_SetElement.
  out->m_pArray->m_pOwner = g_pCurrentArrayOwner;
  out->m_flags = 0;
  out->m_kind = VALUE_ARRAY;
  for (size_t k = 0; k < emitters.size(); ++k) {
    RValueHolder v;
    DescribeEmitter(emitters[k], v.Get());
    RefArray_SetElement(out, v.Get(), nullptr, static_cast<int32_t>(k));
  }
}

// Accepts a live system or a resource and answers with the same five members for both: name,
// origin, draw order, space and emitters. Without a match the result stays -1.
PART_BUILTIN(F_ParticleGetInfo) {
  (void)argc;
  RValue_ResultReal(r, -1);
  std::vector<const CParticleEmitter*> emitters;
  // The upper 32 bits of a reference hold its kind. A plain number has none, so 3 is taken as
  // resource 3 and never as system 3.
  const bool isSystem = RValue_GetKind(&a[0]) == VALUE_REF &&
                        static_cast<uint32_t>(a[0].m_bits >> 32) == kRefParticleSystem;
  RValueHolder info;
  if (isSystem) {
    const CParticleSystem* s = ParticleSystem_Get(SysArg(a));
    if (!s) return;
    // The resource is used for the name alone, and may be null; the name is then empty. Position
    // and flags come from the live system.
    const CParticleSystemResource* res = ParticleResource_Get(s->resource);
    InfoStruct out(info.Get());
    out.Text("name", res ? res->name : "");
    out.Real("xorigin", s->x);
    out.Real("yorigin", s->y);
    out.Bool("oldtonew", s->oldToNew);
    out.Bool("global_space", s->globalSpace);
    for (const CParticleEmitter* e : s->emitters) emitters.push_back(e);
    RValueHolder list;
    EmitterArray(emitters, list.Get());
    out.Add("emitters", list.Get());
  } else {
    const CParticleSystemResource* res = ParticleResource_Get(ResourceArg(a, 0));
    if (!res) return;
    InfoStruct out(info.Get());
    out.Text("name", res->name);
    out.Real("xorigin", res->originX);
    out.Real("yorigin", res->originY);
    // A resource stores the draw order as a number, where 0 stands for old to new; the live system
    // has a bool.
    out.Bool("oldtonew", res->drawOrder == 0);
    out.Bool("global_space", res->globalSpace);
    // A resource lists its emitters as indexes into a shared table of templates. Indexes outside
    // it and empty slots are skipped and the array closes up: with 0, 9 and 2 in a table of five
    // filled slots, the result has two entries.
    const std::vector<CParticleEmitter*>& templates = Particle_EmitterResources();
    for (int32_t index : res->emitters)
      if (index >= 0 && static_cast<size_t>(index) < templates.size() && templates[static_cast<size_t>(index)])
        emitters.push_back(templates[static_cast<size_t>(index)]);
    RValueHolder list;
    EmitterArray(emitters, list.Get());
    out.Add("emitters", list.Get());
  }
  // Hands the struct over without a second reference: r drops its old value, takes the holder's
  // contents as they are, and the holder is then set to undefined. Without that last step its
  // destructor would release the object r now points to.
  RValue_Destroy(&r);
  r = *info.Get();
  RValue_SetUndefined(info.Get());
}

// Name, function and argument count. The bodies rely on the counts, as most read their arguments
// without looking at argc: the RGB setter reads up to index 6 and so is registered with 7. A count
// of -1 marks a function that checks for itself. Names with "color" and "colour" share one
// function, so a change to a count must be made in both rows.
const LayerBuiltinEntry kParticleBuiltins[] = {
    {"part_type_create", F_TypeCreate, 0},
    {"part_type_destroy", F_TypeDestroy, 1},
    {"part_type_exists", F_TypeExists, 1},
    {"part_type_clear", F_TypeClear, 1},
    {"part_type_shape", F_TypeShape, 2},
    {"part_type_sprite", F_TypeSprite, 5},
    {"part_type_subimage", F_TypeSubimage, 2},
    {"part_type_size", F_TypeSize, 5},
    {"part_type_size_x", F_TypeSizeX, 5},
    {"part_type_size_y", F_TypeSizeY, 5},
    {"part_type_scale", F_TypeScale, 3},
    {"part_type_life", F_TypeLife, 3},
    {"part_type_step", F_TypeStep, 3},
    {"part_type_death", F_TypeDeath, 3},
    {"part_type_speed", F_TypeSpeed, 5},
    {"part_type_direction", F_TypeDirection, 5},
    {"part_type_orientation", F_TypeOrientation, 6},
    {"part_type_gravity", F_TypeGravity, 3},
    {"part_type_color_mix", F_TypeColourMix, 3},
    {"part_type_color_rgb", F_TypeColourRGB, 7},
    {"part_type_color_hsv", F_TypeColourHSV, 7},
    {"part_type_color1", F_TypeColour1, 2},
    {"part_type_color2", F_TypeColour2, 3},
    {"part_type_color3", F_TypeColour3, 4},
    {"part_type_colour_mix", F_TypeColourMix, 3},
    {"part_type_colour_rgb", F_TypeColourRGB, 7},
    {"part_type_colour_hsv", F_TypeColourHSV, 7},
    {"part_type_colour1", F_TypeColour1, 2},
    {"part_type_colour2", F_TypeColour2, 3},
    {"part_type_colour3", F_TypeColour3, 4},
    {"part_type_alpha1", F_TypeAlpha1, 2},
    {"part_type_alpha2", F_TypeAlpha2, 3},
    {"part_type_alpha3", F_TypeAlpha3, 4},
    {"part_type_blend", F_TypeBlend, 2},
    {"particle_get_info", F_ParticleGetInfo, 1},
    {"part_system_create", F_SystemCreate, -1},
    {"part_system_destroy", F_SystemDestroy, 1},
    {"part_system_exists", F_SystemExists, 1},
    {"part_system_clear", F_SystemClear, 1},
    {"part_system_draw_order", F_SystemDrawOrder, 2},
    {"part_system_depth", F_SystemDepth, 2},
    {"part_system_color", F_SystemColour, 3},
    {"part_system_colour", F_SystemColour, 3},
    {"part_system_position", F_SystemPosition, 3},
    {"part_system_angle", F_SystemAngle, 2},
    {"part_system_automatic_update", F_SystemAutoUpdate, 2},
    {"part_system_automatic_draw", F_SystemAutoDraw, 2},
    {"part_system_update", F_SystemUpdate, 1},
    {"part_system_drawit", F_SystemDrawIt, 1},
    {"part_system_create_layer", F_SystemCreateLayer, -1},
    {"part_system_get_layer", F_SystemGetLayer, 1},
    {"part_system_layer", F_SystemLayer, 2},
    {"part_system_global_space", F_SystemGlobalSpace, 2},
    {"part_particles_create", F_ParticlesCreate, 5},
    {"part_particles_create_color", F_ParticlesCreateColour, 6},
    {"part_particles_create_colour", F_ParticlesCreateColour, 6},
    {"part_particles_burst", F_ParticlesBurst, 4},
    {"part_particles_clear", F_ParticlesClear, 1},
    {"part_particles_count", F_ParticlesCount, 1},
    {"part_emitter_create", F_EmitterCreate, 1},
    {"part_emitter_destroy", F_EmitterDestroy, 2},
    {"part_emitter_destroy_all", F_EmitterDestroyAll, 1},
    {"part_emitter_enable", F_EmitterEnable, 3},
    {"part_emitter_exists", F_EmitterExists, 2},
    {"part_emitter_clear", F_EmitterClear, 2},
    {"part_emitter_region", F_EmitterRegion, 8},
    {"part_emitter_burst", F_EmitterBurst, 4},
    {"part_emitter_stream", F_EmitterStream, 4},
    {"part_emitter_delay", F_EmitterDelay, 5},
    {"part_emitter_interval", F_EmitterInterval, 5},
    {"part_emitter_relative", F_EmitterRelative, 3},
    {"effect_create_below", F_EffectBelow, 5},
    {"effect_create_above", F_EffectAbove, 5},
    {"effect_create_layer", F_EffectLayer, 6},
    {"effect_create_depth", F_EffectDepth, 6},
    {"effect_clear", F_EffectClear, 0},
};

}  // namespace

// Adds the whole table to the built-in functions. The table is a constant at namespace scope, so
// its names and function pointers stay valid for the life of the program.
void InitParticleFunctions() { LayerArgs_Register(kParticleBuiltins); }
