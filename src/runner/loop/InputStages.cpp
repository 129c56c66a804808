/*
 * Connects the input layer's event dispatch to the runner's instances. InputStages_Run picks out
 * the four input stages; for keyboard, gamepad and mouse it passes g_world, through which the
 * dispatcher lists instances, tests points and performs events. The adapter keeps no state of its
 * own: it reads and writes the instances' fields, and consults two replaceable queries with
 * built-in fallbacks.
 */
#include "runner/loop/InputStages.h"

#include <algorithm>

#include "graphics/display/Display.h"
#include "graphics/display/ViewMapping.h"
#include "input/Gestures.h"
#include "input/IO.h"
#include "input/InputEvents.h"
#include "input/OSServices.h"
#include "os/HostWindow.h"
#include "runner/CommandLine.h"
#include "runner/datafile/DataFile.h"
#include "runner/events/EventDispatch.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"

namespace {

InstancePointTest g_pointTest = nullptr;
bool (*g_windowVisible)() = nullptr;

// The box is recomputed first, so a moved instance is not tested against old edges. All four edges
// are inclusive: with left 0 and right 15, x = 15 hits and 15.5 misses. The precise flag is
// ignored.
bool BoxContains(CInstance* i, float x, float y, bool) {
  if (!i->HasSpriteOrMask()) return false;
  i->ComputeBoundingBox();
  return x >= i->m_bboxLeft && x <= i->m_bboxRight && y >= i->m_bboxTop && y <= i->m_bboxBottom;
}

class CRoomInputWorld final : public IInputEventWorld {
 public:
  int64_t NewDispatch() override { return Event_NewPass(); }
  int32_t ListedCount(int32_t type, int32_t subtype) override {
    int32_t count = 0;
    ObjectLists_Get(type, subtype, &count);
    return count;
  }
  // The next node is read after the visit: instances are only flagged during a dispatch,
  // and new ones join at the tail.
  void ForEachListed(int32_t type, int32_t subtype, Visitor visit, void* user) override {
    int32_t count = 0;
    const int32_t* objects = ObjectLists_Get(type, subtype, &count);
    for (int32_t k = 0; k < count; ++k) {
      // An index on the list may have no object behind it; it is passed over and the rest are
      // still visited.
      CObjectClass* c = Object_Find(objects[k]);
      if (!c) continue;
      for (auto* n = c->m_instances.First(); n; n = n->next)
        if (n->element) visit(user, n->element);
    }
  }
  bool IsPassedOver(void* i) override { return (Inst(i)->m_instFlags & kInstDeadMask) != 0; }
  int64_t Stamp(void* i) override { return Inst(i)->m_createCounter; }
  // The stamp shares m_createCounter, so setting one overwrites what the field held before.
  void SetStamp(void* i, int64_t stamp) override { Inst(i)->m_createCounter = stamp; }
  // The instance's 16-bit field is its mouse-over state.
  uint16_t MouseState(void* i) override { return static_cast<uint16_t>(Inst(i)->m_unnamed16); }
  // The casts keep the bits: state 0x8000 is stored as -32768 and MouseState reads it back as
  // 0x8000.
  void SetMouseState(void* i, uint16_t state) override { Inst(i)->m_unnamed16 = static_cast<int16_t>(state); }
  void Perform(void* i, int32_t type, int32_t subtype) override { Event_Perform(Inst(i), Inst(i), type, subtype); }
  bool ContainsPoint(void* i, int32_t x, int32_t y) override {
    return (g_pointTest ? g_pointTest : BoxContains)(Inst(i), static_cast<float>(x), static_cast<float>(y), true);
  }
  void MouseRoomPosition(int32_t wx, int32_t wy, int32_t* x, int32_t* y) override {
    double rx = 0, ry = 0;
    // The casts below cut toward zero rather than round: 12.9 becomes 12, and -0.5 becomes 0.
    Window_ToRoomPosition(wx, wy, &rx, &ry);
    *x = static_cast<int32_t>(rx);
    *y = static_cast<int32_t>(ry);
  }
  bool WindowVisible() override {
    if (g_windowVisible) return g_windowVisible();
    HostWindow* w = Display_GetWindow();
    return w && HostWindow_IsVisible(w);
  }
  bool OldInputOrder() override { return DataFile_Game().header.majorVersion <= 1; }
  bool JoysticksOff() override { return Runner_Options().noDirectInput; }
  void RunGestures() override { ProcessGestures(*this); }
  int32_t InstanceId(void* i) override { return Inst(i)->m_id; }
  void* FindInstance(int32_t id) override { return Instance_FindById(id); }
  bool HasEvent(void* i, int32_t type, int32_t subtype) override {
    int32_t count = 0;
    const int32_t* objects = ObjectLists_Get(type, subtype, &count);
    // The binary search needs the object list in ascending order; unsorted, it could miss an
    // object that is there. With 2, 5, 9 listed, an instance of object 5 is found and one of
    // object 4 is not.
    return objects && std::binary_search(objects, objects + count, Inst(i)->m_objectIndex);
  }

 private:
  // The cast is unchecked: the pointer must have started as a CInstance*, as those from
  // ForEachListed and FindInstance do.
  static CInstance* Inst(void* i) { return static_cast<CInstance*>(i); }
};

CRoomInputWorld g_world;

}  // namespace

bool InputStages_Run(GameStage stage) {
  switch (stage) {
    case GameStage::Input:
      // The later input stages work from the state refreshed here, so Input has to come before
      // them in a frame.
      IO_Update();
      PauseEvent_Update();
      return true;
    case GameStage::Keyboard: DispatchKeyboardEvents(g_world); return true;
    case GameStage::Gamepad: HandleJoystickEvents(g_world); return true;
    case GameStage::Mouse: HandleMouse(g_world); return true;
    default: return false;
  }
}

void InputStages_SetPointTest(InstancePointTest test) { g_pointTest = test; }
void InputStages_SetWindowVisibleQuery(bool (*visible)()) { g_windowVisible = visible; }
