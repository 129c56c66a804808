// Effects in the runner: the FEDS chunk to the effect-info table, what the effects read of
// sprites, scripts, cameras and the current event, and the room and frame calls.
#include <string>

#include "datafile/Format.h"
#include "drawing/sprites/CSprite.h"
#include "graphics/Graphics.h"
#include "graphics/shader/Effects.h"
#include "layers/LayerEffects.h"
#include "layers/Layers.h"
#include "runner/Runner.h"
#include "runner/datafile/DataFile.h"
#include "runner/events/EventDispatch.h"
#include "runner/instances/CObjectClass.h"
#include "script/Code.h"
#include "script/FunctionTable.h"

namespace {

bool LoadEffects(CChunkReader& chunk, LoadedGameData& game) {
  std::string error;
  if (FEDS_Load(game.image, game.size, chunk.FileOffset(0), chunk.FileOffset(chunk.Size()), &error)) return true;
  return chunk.Fail(0, "%s", error.c_str());
}

bool SpriteTexture(int32_t index, int64_t* texture, int* width, int* height) {
  const CSprite* sprite = Sprite_Get(index);
  if (!sprite || sprite->m_kind != SPRITE_BITMAP) return false;
  const TPE* tpe = sprite->GetTPE(0);
  if (!tpe) return false;
  *texture = int64_t(reinterpret_cast<intptr_t>(tpe));
  *width = sprite->m_width;
  *height = sprite->m_height;
  return true;
}

// A struct made by the script (a script value) as constructor, with the effects' host as self.
bool Construct(int32_t script, ZQObjectBase* self, RValue* out) {
  const int32_t index = Function_FindBuiltin("@@NewKFLObject@@");
  const BuiltinFunctionEntry* entry = index >= 0 ? Function_Entry(index) : nullptr;
  if (!entry || !entry->function) return false;
  RValue arg;
  RValue_SetReal(&arg, double(script));  // already a script value (base added)
  RValue_Destroy(out);
  RValue_SetUndefined(out);
  entry->function(*out, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(self), 1, &arg);
  return RValue_GetKind(out) == VALUE_OBJECT && out->m_pObj;
}

}  // namespace

void Runner_InstallEffects() {
  DataFile_RegisterChunkLoader(DataFile::Tag::FEDS, LoadEffects);
  EffectsHooks hooks;
  hooks.spriteFind = Sprite_FindByName;
  hooks.spriteTexture = SpriteTexture;
  hooks.inDrawEvent = [] { return g_CurrentEventType == EVENT_DRAW && g_CurrentEventSubtype == 0; };
  hooks.cameraOffset = [](float* x, float* y) {
    const ViewArea view = Graphics_GetViewArea();
    *x = view.x;
    *y = view.y;
    return true;
  };
  hooks.findScript = Script_FindByName;
  hooks.construct = Construct;
  Effects_SetHooks(hooks);
  if (DataFile_Game().header.majorVersion > 1) Builtins_Register_Effects();
}

void Runner_EffectsRoomStart(CLayerRoom* layers, bool fresh) {
  if (fresh) LayerEffects_InitRoom(layers);
  LayerEffects_CallRoomEvent(layers, "room_start", false);
}

void Runner_EffectsRoomEnd(CLayerRoom* layers) { LayerEffects_CallRoomEvent(layers, "room_end", false); }

void Runner_EffectsStep(CLayerRoom* layers) {
  LayerEffects_Step(layers);
  Effects_AgeTempSurfaces();
}
