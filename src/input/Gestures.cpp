/*
 * Turns finger positions into tap, drag, flick, pinch and rotate events and sends them to
 * instances. In a frame ProcessGestures frees the last frame's event maps, updates the finger
 * tracks, lets the live gestures queue events, delivers the queue, and only then looks for new
 * gestures. A finger not yet in a gesture starts as an undecided one, which gives way to a tap or
 * a drag; pinches and rotates are found from pairs of tracks. Tracks, gestures and queue live in
 * g_rec, which Gestures_Shutdown empties.
 */
#include "input/Gestures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graphics/display/ViewMapping.h"
#include "input/IO.h"
#include "input/InputEvents.h"
#include "input/OSServices.h"
#include "input/VirtualKeys.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "os/Timing.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 57.295776;
constexpr int kTrackSamples = 64;

// The values are the event subtypes as delivered, with kGestureGlobalOffset added for the global
// form. CountGestureObjects loops from 0 to kRotateEnd, so a type added after that one would have
// to extend the loop.
enum GestureType : int32_t {
  kTap = 0,
  kDoubleTap,
  kDragStart,
  kDragging,
  kDragEnd,
  kFlick,
  kPinchStart,
  kPinchIn,
  kPinchOut,
  kPinchEnd,
  kRotateStart,
  kRotating,
  kRotateEnd,
};

GestureSettings g_settings;
int64_t (*g_clock)() = nullptr;
int32_t g_eventData = -1;

int64_t Now() { return (g_clock ? g_clock : Timing_GetTime)(); }
double Seconds(int64_t micros) { return static_cast<double>(micros) / 1000000.0; }
// Distance thresholds are compared in inches, so the same finger movement counts alike on screens
// of different density. At 160 DPI, 80 pixels across are 0.5 inch.
double Inches(double dx, double dy) {
  const double ix = dx / Display_GetDpiX(), iy = dy / Display_GetDpiY();
  return std::sqrt(ix * ix + iy * iy);
}
bool FingerDown(int32_t device) { return IO_MouseButtonDown(1, device); }
// Brings an angle difference into -pi to pi, the short way round. From 6.2 to 0.1 radians the
// difference is -6.1, which becomes about 0.18.
double WrapAngle(double a) {
  while (a > kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}
// The angle of the line from (x1, y1) to (x2, y2), 0 to 2 pi; false when they coincide.
bool LineAngle(double x1, double y1, double x2, double y2, double* angle) {
  const double dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0) return false;
  // acos covers only 0 to pi, so a negative dx selects the other half of the circle. The clamp
  // keeps a quotient that rounding pushed just past 1 from giving NaN.
  double a = std::acos(std::clamp(dy / len, -1.0, 1.0));
  if (dx < 0) a = 2 * kPi - a;
  *angle = a;
  return true;
}

// ---------------------------------------------------------------- tracks

struct Sample {
  int64_t time;
  int32_t x, y;
  float xIn, yIn;
  float vx, vy;
};

// One finger's path from press to release. The ring keeps the latest 64 samples, so the press
// itself is kept apart in `first`, where IsPinch still finds it after the ring has wrapped. A
// later press on the same device gets a new track with a new id.
struct GestureTrack {
  int32_t device = 0, id = 0;
  Sample first{};
  std::array<Sample, kTrackSamples> ring{};
  int count = 0, head = 0;  // head: next write
  bool ended = false;
  int64_t endTime = 0;

  void Add(int64_t time, int32_t x, int32_t y) {
    Sample s{time, x, y, static_cast<float>(x / Display_GetDpiX()), static_cast<float>(y / Display_GetDpiY()), 0, 0};
    if (const Sample* p = Back(0)) {
      const double dt = Seconds(time - p->time);
      if (dt != 0) {
        s.vx = static_cast<float>((s.xIn - p->xIn) / dt);
        s.vy = static_cast<float>((s.yIn - p->yIn) / dt);
      }
    }
    ring[head] = s;
    head = (head + 1) % kTrackSamples;
    if (count < kTrackSamples) ++count;
  }
  // The n-th sample back from the latest, or null.
  const Sample* Back(int n) const {
    if (n < 0 || n >= count) return nullptr;
    // Adding twice the ring size keeps the left side of % from going negative: with head 0 and n 0
    // it is (0 - 1 + 128) % 64 = 63, the slot written last.
    return &ring[(head - 1 - n + 2 * kTrackSamples) % kTrackSamples];
  }
};

// ---------------------------------------------------------------- the recogniser's state

class CGesture;
// An event waiting for Deliver. Instances are held as ids, not pointers, because an earlier
// handler may remove one. The map belongs to the queue until FreeEvents.
struct QueuedEvent {
  int32_t type;
  int32_t map;
  std::vector<int32_t> ids;
};

struct Recogniser {
  IInputEventWorld* world = nullptr;
  std::vector<std::unique_ptr<GestureTrack>> tracks;
  std::vector<std::unique_ptr<CGesture>> gestures;
  std::vector<QueuedEvent> events;
  int32_t nextGestureId = 0, nextTrackId = 0;
  bool counted = false;
  int32_t objectCount = 0;
};
Recogniser g_rec;

GestureTrack* FindTrack(int32_t id) {
  for (auto& t : g_rec.tracks)
    if (t->id == id) return t.get();
  return nullptr;
}

// Appends the ids of the instances under a window point that are listed for (13, subtype);
// `replace` empties the list first.
void Collect(std::vector<int32_t>& ids, int32_t subtype, double wx, double wy, bool replace) {
  if (replace) ids.clear();
  IInputEventWorld& w = *g_rec.world;
  struct Ctx {
    IInputEventWorld* w;
    std::vector<int32_t>* ids;
    int64_t counter;
    int32_t x, y;
  } ctx{&w, &ids, w.NewDispatch(), 0, 0};
  w.MouseRoomPosition(static_cast<int32_t>(wx), static_cast<int32_t>(wy), &ctx.x, &ctx.y);
  w.ForEachListed(
      kEventGesture, subtype,
      [](void* user, void* instance) {
        auto& c = *static_cast<Ctx*>(user);
        if (c.w->IsPassedOver(instance) || c.w->Stamp(instance) > c.counter) return;
        if (!c.w->ContainsPoint(instance, c.x, c.y)) return;
        const int32_t id = c.w->InstanceId(instance);
        // An instance can be listed for several subtypes that are collected into one list, so its
        // id is added only once and it gets each event once.
        if (std::find(c.ids->begin(), c.ids->end(), id) == c.ids->end()) c.ids->push_back(id);
      },
      &ctx);
}

int32_t NewMap() {
  DsMutexScope lock;
  return DsMap_Create();
}
void MapAdd(int32_t map, const char* key, double v) {
  DsMutexScope lock;
  if (CDS_Map* m = DsMap_Get(map)) m->AddString(key, v, nullptr);
}
void FreeMap(int32_t map) {
  DsMutexScope lock;
  DsMap_Destroy(map);
}

void Queue(int32_t type, int32_t map, const std::vector<int32_t>& ids) { g_rec.events.push_back({type, map, ids}); }

void RoomPosition(int32_t view, double wx, double wy, double* rx, double* ry) {
  *rx = wx;
  *ry = wy;
  if (view >= 0) View_WindowToRoom(view, wx, wy, rx, ry);
  else Window_ToRoomPosition(wx, wy, rx, ry);
}
void GuiPosition(double wx, double wy, double* gx, double* gy) {
  float fx = 0, fy = 0;
  Display_WindowToGui(static_cast<float>(wx), static_cast<float>(wy), &fx, &fy);
  *gx = fx;
  *gy = fy;
}

// ---------------------------------------------------------------- gestures

class CGesture {
 public:
  CGesture(int32_t kind, int64_t now) : kind(kind), startTime(now), lastUpdate(now) { id = g_rec.nextGestureId++; }
  virtual ~CGesture() = default;
  // ProcessGestures calls this once a frame while state isn't -1. Setting state to -1 ends the
  // gesture, but the object stays in the list until the frame's events are delivered.
  virtual void Update(int64_t now) = 0;
  virtual bool UsesDevice(int32_t device) const = 0;
  virtual bool UsesTrack(int32_t track) const = 0;
  virtual int FingerCount() const = 0;

  int32_t id;
  int32_t kind;  // 0 undecided, 1 tap, 2 double tap, 3 drag, 4 pinch, 5 rotate
  std::vector<int32_t> instances;
  int32_t state = 0;  // -1 finished
  int64_t startTime, lastUpdate;
};

// The new gesture joins the end of the list that ProcessGestures is walking, so one made inside an
// Update gets its own first Update in the same pass. The list may reallocate, but gestures are
// held by pointer and don't move, so the calling gesture stays valid.
template <class T, class... Args>
T* AddGesture(Args&&... args) {
  auto g = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = g.get();
  g_rec.gestures.push_back(std::move(g));
  return raw;
}

class CSingleFingerGesture : public CGesture {
 public:
  CSingleFingerGesture(int32_t kind, int64_t now, int32_t device, int32_t x, int32_t y, int32_t sx, int32_t sy)
      : CGesture(kind, now), device(device), curX(x), curY(y), prevX(x), prevY(y), startX(sx), startY(sy) {}
  bool UsesDevice(int32_t d) const override { return d == device; }
  bool UsesTrack(int32_t) const override { return false; }
  int FingerCount() const override { return 1; }

  // With the finger up nothing changes: position and movement stay those of the last frame in
  // which it was down, and the code that handles a release relies on that.
  virtual void UpdateTouch(int64_t now) {
    if (!FingerDown(device)) return;
    prevX = curX;
    prevY = curY;
    curX = IO_GetDeviceWindowX(device);
    curY = IO_GetDeviceWindowY(device);
    moveX = curX - prevX;
    moveY = curY - prevY;
    const double dt = Seconds(now - lastUpdate);
    if (dt > 0) speed = static_cast<float>(Inches(moveX, moveY) / dt);
    // The view is looked up until one is found and then kept, so a gesture that leaves its view
    // still reports positions in that view.
    if (view == -1) view = View_FindAtWindowPoint(curX, curY);
  }
  // Builds the event's map from window pixels, giving positions in room, raw window and GUI form.
  // Differences are taken after the conversion, so diffX is in room units: in a view drawn at
  // twice its size, 10 pixels become 5.
  virtual int32_t MakeEventMap(int32_t x, int32_t y, int32_t px, int32_t py, int64_t /*now*/) {
    const int32_t map = NewMap();
    double rx, ry, rpx, rpy, gx, gy, gpx, gpy, rsx, rsy, gsx, gsy;
    RoomPosition(view, x, y, &rx, &ry);
    RoomPosition(view, px, py, &rpx, &rpy);
    RoomPosition(view, startX, startY, &rsx, &rsy);
    GuiPosition(x, y, &gx, &gy);
    GuiPosition(px, py, &gpx, &gpy);
    GuiPosition(startX, startY, &gsx, &gsy);
    const std::pair<const char*, double> pairs[] = {
        {"gesture", id},          {"touch", device},        {"posX", rx},           {"posY", ry},
        {"rawposX", x},           {"rawposY", y},           {"guiposX", gx},        {"guiposY", gy},
        {"diffX", rx - rpx},      {"diffY", ry - rpy},      {"rawdiffX", x - px},   {"rawdiffY", y - py},
        {"guidiffX", gx - gpx},   {"guidiffY", gy - gpy},   {"rawstartposX", startX}, {"rawstartposY", startY},
        {"guistartposX", gsx},    {"guistartposY", gsy},    {"viewstartposX", rsx}, {"viewstartposY", rsy},
    };
    for (const auto& p : pairs) MapAdd(map, p.first, p.second);
    return map;
  }

 protected:
  // Either test is enough, so a finger that rests longer than dragTime turns into a drag without
  // moving. Times are in microseconds, like the clock.
  bool MovedPastDrag(int64_t now) const {
    return now - startTime > g_settings.dragTime || Inches(moveX, moveY) > g_settings.dragDistance;
  }
  void QueueTap(int32_t x, int32_t y, int32_t px, int32_t py, int32_t tapCount, int64_t now) {
    Collect(instances, kTap, x, y, true);
    const int32_t map = MakeEventMap(x, y, px, py, now);
    MapAdd(map, "tapcount", tapCount);
    Queue(kTap, map, instances);
  }

 public:
  int32_t device;
  int32_t view = -1;
  int32_t curX, curY, prevX, prevY, startX, startY;
  int32_t moveX = 0, moveY = 0;
  float speed = 0;
};

class CGestureDrag final : public CSingleFingerGesture {
 public:
  CGestureDrag(int64_t now, int32_t device, int32_t x, int32_t y) : CSingleFingerGesture(3, now, device, x, y, x, y) {}
  void Update(int64_t now) override {
    UpdateTouch(now);
    if (state == 0) {
      // The list is taken once, under the starting point, for the subtypes a drag can send. An
      // instance therefore keeps getting the drag after the finger has left it, and Deliver checks
      // which of the events it handles.
      Collect(instances, kDragStart, startX, startY, true);
      for (int32_t s : {kDragging, kDragEnd, kFlick}) Collect(instances, s, startX, startY, false);
      Queue(kDragStart, MakeEventMap(startX, startY, startX, startY, now), instances);
      state = 1;
      return;
    }
    if (FingerDown(device)) {
      if (moveX != 0 || moveY != 0) Queue(kDragging, MakeEventMap(curX, curY, prevX, prevY, now), instances);
      return;
    }
    // The flick test uses the last frame's movement.
    const double dt = Seconds(now - lastUpdate);
    // The finger is up, so the last movement is still in place. If it was 0.1 inch and this frame
    // took 0.02 seconds, the speed is 5 inches a second.
    const double last = dt > 0 ? Inches(curX - prevX, curY - prevY) / dt : 0;
    const bool flick = last > g_settings.flickSpeed;
    const int32_t end = MakeEventMap(curX, curY, prevX, prevY, now);
    MapAdd(end, "isflick", flick ? 1 : 0);
    Queue(kDragEnd, end, instances);
    if (flick) {
      // Adds instances under the release point to those from the start. Queue has already copied
      // the list, so the drag-end event isn't affected.
      Collect(instances, kFlick, curX, curY, false);
      const int32_t map = MakeEventMap(curX, curY, prevX, prevY, now);
      MapAdd(map, "isflick", 1);
      Queue(kFlick, map, instances);
    }
    state = -1;
  }
};

// Follows a finger that was lifted before it became a drag, and waits for a second press. With the
// tapCount setting each tap is reported at once with a running number; without it the first tap is
// held back until the wait is over or a new press decides.
class CGestureTap : public CSingleFingerGesture {
 public:
  CGestureTap(int32_t kind, int64_t now, int32_t device, int32_t x, int32_t y, int32_t sx, int32_t sy)
      : CSingleFingerGesture(kind, now, device, x, y, sx, sy) {}
  void Update(int64_t now) override {
    UpdateTouch(now);
    if (g_settings.tapCount) UpdateCounting(now);
    else UpdateSingle(now);
  }
  int32_t tapCount = 0;

 private:
  bool WithinDoubleTap() const { return Inches(curX - startX, curY - startY) < g_settings.doubleTapDistance; }
  void AddDoubleTap(int64_t now);
  // State 0 reports the first tap, 1 waits for a press within doubleTapTime, and 2 waits for the
  // release. Each further tap goes from 1 to 2 and back, with the wait started afresh.
  void UpdateCounting(int64_t now) {
    switch (state) {
      case 0:
        tapCount = 1;
        QueueTap(curX, curY, prevX, prevY, 1, now);
        startTime = now;
        state = 1;
        return;
      case 1:
        if (now - startTime > g_settings.doubleTapTime) {
          state = -1;
          return;
        }
        if (!FingerDown(device)) return;
        if (!WithinDoubleTap()) {
          state = -1;
          return;
        }
        state = 2;
        startTime = now;
        // Only the second press starts a double tap; later ones just raise the count.
        if (tapCount == 1) AddDoubleTap(now);
        return;
      default:
        if (FingerDown(device)) {
          if (MovedPastDrag(now)) {
            AddGesture<CGestureDrag>(now, device, startX, startY);
            state = -1;
          }
          return;
        }
        ++tapCount;
        QueueTap(curX, curY, prevX, prevY, tapCount, now);
        startTime = now;
        state = 1;
        return;
    }
  }
  // Ends in one of three ways. Time runs out: a single tap. A press close by: a double-tap gesture
  // takes over and this one reports nothing. A press too far away: a single tap, and
  // ProcessGestures then starts an undecided gesture for the new press in the same frame.
  void UpdateSingle(int64_t now) {
    if (now - startTime > g_settings.doubleTapTime) {
      QueueTap(curX, curY, prevX, prevY, 1, now);
      state = -1;
      return;
    }
    if (!FingerDown(device)) return;
    if (WithinDoubleTap()) AddDoubleTap(now);
    else QueueTap(curX, curY, prevX, prevY, 1, now);
    state = -1;
  }
};

// Covers the second press, with its start where that press landed. A release in time sends the
// double tap; a press held or moved too far can't be one any more.
class CGestureDoubleTap final : public CGestureTap {
 public:
  CGestureDoubleTap(int64_t now, int32_t device, int32_t x, int32_t y) : CGestureTap(2, now, device, x, y, x, y) {}
  void Update(int64_t now) override {
    UpdateTouch(now);
    if (FingerDown(device)) {
      if (!MovedPastDrag(now)) return;
      // Without counting, the first tap was held back and has to be reported now, and the drag
      // starts here. With counting, CGestureTap has already reported it and makes the drag itself,
      // so doing it here too would give two.
      if (!g_settings.tapCount) {
        AddGesture<CGestureDrag>(now, device, startX, startY);
        QueueTap(startX, startY, prevX, prevY, 1, now);
      }
      state = -1;
      return;
    }
    Collect(instances, kDoubleTap, curX, curY, true);
    Queue(kDoubleTap, MakeEventMap(curX, curY, prevX, prevY, now), instances);
    state = -1;
  }
};

void CGestureTap::AddDoubleTap(int64_t now) { AddGesture<CGestureDoubleTap>(now, device, curX, curY); }

// A press that isn't classified yet. It queues no events: a release makes it a tap, holding or
// moving makes it a drag, and the successor is given the original starting point.
class CGestureUnknown final : public CSingleFingerGesture {
 public:
  CGestureUnknown(int64_t now, int32_t device, int32_t x, int32_t y) : CSingleFingerGesture(0, now, device, x, y, x, y) {}
  void Update(int64_t now) override {
    UpdateTouch(now);
    if (FingerDown(device)) {
      if (!MovedPastDrag(now)) return;
      AddGesture<CGestureDrag>(now, device, startX, startY);
    } else {
      AddGesture<CGestureTap>(1, now, device, curX, curY, startX, startY);
    }
    state = -1;
  }
};

// ---------------------------------------------------------------- two fingers

class CTwoFingerGesture : public CGesture {
 public:
  CTwoFingerGesture(int32_t kind, int64_t now, int32_t t1, int32_t t2) : CGesture(kind, now), track1(t1), track2(t2) {}
  bool UsesDevice(int32_t d) const override {
    const GestureTrack* a = FindTrack(track1);
    const GestureTrack* b = FindTrack(track2);
    return (a && a->device == d) || (b && b->device == d);
  }
  bool UsesTrack(int32_t t) const override { return t == track1 || t == track2; }
  int FingerCount() const override { return 2; }

  // State 0 begins once both fingers are there; either finger going ends it.
  void Update(int64_t) final {
    const Sample *a = nullptr, *b = nullptr;
    const GestureTrack *ta = nullptr, *tb = nullptr;
    const bool live = Fingers(&a, &b, &ta, &tb);
    if (state == 0) {
      if (live) Begin(a, b);
      state = live ? 1 : -1;
      return;
    }
    if (!live) {
      // A track stays in the list for the frame in which it ends, so the end event can still give
      // the last positions of both fingers.
      End(ta ? ta->Back(0) : nullptr, tb ? tb->Back(0) : nullptr);
      state = -1;
      return;
    }
    Step(ta, tb, a, b);
  }

  int32_t track1, track2;
  double centreX = 0, centreY = 0;  // midpoint or pivot, window pixels
  int32_t view = -1;

 protected:
  // The two tracks' latest samples; false when either is missing or ended.
  bool Fingers(const Sample** a, const Sample** b, const GestureTrack** ta, const GestureTrack** tb) const {
    *ta = FindTrack(track1);
    *tb = FindTrack(track2);
    if (!*ta || !*tb || (*ta)->ended || (*tb)->ended) return false;
    *a = (*ta)->Back(0);
    *b = (*tb)->Back(0);
    return *a && *b;
  }
  static bool Moved(const GestureTrack* t) {
    const Sample* a = t->Back(0);
    const Sample* b = t->Back(1);
    return a && b && (a->x != b->x || a->y != b->y);
  }
  // The 15 keys both kinds share, then the centre under `centre` names.
  int32_t MakeMap(const char* centre, const Sample* a, const Sample* b) const {
    const GestureTrack* ta = FindTrack(track1);
    const GestureTrack* tb = FindTrack(track2);
    const int32_t map = NewMap();
    MapAdd(map, "gesture", id);
    MapAdd(map, "touch1", ta ? ta->device : -1);
    MapAdd(map, "touch2", tb ? tb->device : -1);
    const Sample* fingers[2] = {a, b};
    for (int f = 0; f < 2; ++f) {
      const double x = fingers[f] ? fingers[f]->x : 0, y = fingers[f] ? fingers[f]->y : 0;
      double rx, ry, gx, gy;
      RoomPosition(view, x, y, &rx, &ry);
      GuiPosition(x, y, &gx, &gy);
      const char* n = f == 0 ? "1" : "2";
      const std::string suffix = n;
      MapAdd(map, ("posX" + suffix).c_str(), rx);
      MapAdd(map, ("posY" + suffix).c_str(), ry);
      MapAdd(map, ("rawposX" + suffix).c_str(), x);
      MapAdd(map, ("rawposY" + suffix).c_str(), y);
      MapAdd(map, ("guiposX" + suffix).c_str(), gx);
      MapAdd(map, ("guiposY" + suffix).c_str(), gy);
    }
    double rx, ry, gx, gy;
    RoomPosition(view, centreX, centreY, &rx, &ry);
    GuiPosition(centreX, centreY, &gx, &gy);
    const std::string c = centre;
    MapAdd(map, (c + "X").c_str(), rx);
    MapAdd(map, (c + "Y").c_str(), ry);
    MapAdd(map, ("raw" + c + "X").c_str(), centreX);
    MapAdd(map, ("raw" + c + "Y").c_str(), centreY);
    MapAdd(map, ("gui" + c + "X").c_str(), gx);
    MapAdd(map, ("gui" + c + "Y").c_str(), gy);
    return map;
  }
  virtual void Begin(const Sample* a, const Sample* b) = 0;
  // Either sample may be null (its track is gone).
  virtual void End(const Sample* a, const Sample* b) = 0;
  virtual void Step(const GestureTrack* ta, const GestureTrack* tb, const Sample* a, const Sample* b) = 0;
  // The centre, the view and the instances are fixed here and not updated later, so the events of
  // one gesture all go to the same list and carry the same centre.
  void Start(const Sample* a, const Sample* b, std::initializer_list<int32_t> subtypes) {
    centreX = (a->x + b->x) / 2.0;
    centreY = (a->y + b->y) / 2.0;
    bool first = true;
    for (int32_t s : subtypes) {
      Collect(instances, s, centreX, centreY, first);
      first = false;
    }
    view = View_FindAtWindowPoint(centreX, centreY);
  }
};

double FingerDistance(const Sample* a, const Sample* b) { return Inches(b->x - a->x, b->y - a->y); }

class CGesturePinch final : public CTwoFingerGesture {
 public:
  CGesturePinch(int64_t now, int32_t t1, int32_t t2) : CTwoFingerGesture(4, now, t1, t2) {}

 private:
  void Begin(const Sample* a, const Sample* b) override {
    Start(a, b, {kPinchIn, kPinchOut, kPinchStart, kPinchEnd});
    startDistance = lastDistance = FingerDistance(a, b);
    QueueScales(kPinchStart, a, b, 1, 1);
  }
  void End(const Sample* a, const Sample* b) override { QueueScales(kPinchEnd, a, b, 1, 1); }
  void Step(const GestureTrack* ta, const GestureTrack* tb, const Sample* a, const Sample* b) override {
    if (!Moved(ta) && !Moved(tb)) return;
    const double distance = FingerDistance(a, b);
    if (lastDistance <= 0) return;
    // The relative scale compares with the last movement, the absolute one with the start. For
    // distances of 2, 3 and then 4 inches the last step gives 4 / 3 = 1.33 and 4 / 2 = 2. An
    // unchanged distance gives a relative scale of 1 and sends nothing.
    const double relative = distance / lastDistance;
    const double absolute = startDistance != 0 ? distance / startDistance : 1;
    lastDistance = distance;
    if (relative > 1) QueueScales(kPinchOut, a, b, relative, absolute);
    else if (relative < 1) QueueScales(kPinchIn, a, b, relative, absolute);
  }
  void QueueScales(int32_t type, const Sample* a, const Sample* b, double relative, double absolute) {
    const int32_t map = MakeMap("midpoint", a, b);
    MapAdd(map, "relativescale", relative);
    MapAdd(map, "absolutescale", absolute);
    Queue(type, map, instances);
  }
  double startDistance = 0, lastDistance = 0;
};

class CGestureRotate final : public CTwoFingerGesture {
 public:
  CGestureRotate(int64_t now, int32_t t1, int32_t t2) : CTwoFingerGesture(5, now, t1, t2) {}

 private:
  void Begin(const Sample* a, const Sample* b) override {
    Start(a, b, {kRotating, kRotateStart, kRotateEnd});
    double angle = 0;
    if (LineAngle(a->x, a->y, b->x, b->y, &angle)) startAngle = lastAngle = angle;
    total = 0;
    QueueAngles(kRotateStart, a, b, 0, 0);
  }
  void End(const Sample* a, const Sample* b) override { QueueAngles(kRotateEnd, a, b, 0, total * kDegreesPerRadian); }
  void Step(const GestureTrack*, const GestureTrack*, const Sample* a, const Sample* b) override {
    double angle = 0;
    if (!LineAngle(a->x, a->y, b->x, b->y, &angle) || angle == lastAngle) return;
    // Wrapping each step before summing makes the crossing of a full circle harmless: from 350 to
    // 10 degrees adds 20, not -340. The total itself isn't wrapped, so it can pass 360 degrees.
    const double diff = WrapAngle(angle - lastAngle);
    total += diff;
    lastAngle = angle;
    QueueAngles(kRotating, a, b, diff * kDegreesPerRadian, total * kDegreesPerRadian);
  }
  void QueueAngles(int32_t type, const Sample* a, const Sample* b, double relative, double absolute) {
    const int32_t map = MakeMap("pivot", a, b);
    MapAdd(map, "relativeangle", relative);
    MapAdd(map, "absoluteangle", absolute);
    Queue(type, map, instances);
  }
  double startAngle = 0, lastAngle = 0, total = 0;
};

// ---------------------------------------------------------------- the frame step

void UpdateTracks(int64_t now) {
  auto& tracks = g_rec.tracks;
  // Removal comes before the search for new fingers, so a device pressed again finds no old track
  // in its way and gets a fresh one.
  tracks.erase(std::remove_if(tracks.begin(), tracks.end(), [](const auto& t) { return t->ended; }), tracks.end());
  for (auto& t : tracks) {
    if (FingerDown(t->device)) {
      t->Add(now, IO_GetDeviceWindowX(t->device), IO_GetDeviceWindowY(t->device));
    } else {
      t->ended = true;
      t->endTime = now;
    }
  }
  for (int32_t d = 0; d < kIOMouseDevices; ++d) {
    if (!FingerDown(d)) continue;
    const bool tracked = std::any_of(tracks.begin(), tracks.end(), [d](const auto& t) { return t->device == d; });
    if (tracked) continue;
    auto t = std::make_unique<GestureTrack>();
    t->device = d;
    t->id = g_rec.nextTrackId++;
    t->Add(now, IO_GetDeviceWindowX(d), IO_GetDeviceWindowY(d));
    t->first = *t->Back(0);
    tracks.push_back(std::move(t));
  }
}

// A pinch (or rotate) already on both tracks, or any two-finger gesture on just one.
template <class Kind>
bool PairTaken(int32_t t1, int32_t t2) {
  for (const auto& g : g_rec.gestures) {
    if (g->FingerCount() != 2 || g->state == -1) continue;
    const bool u1 = g->UsesTrack(t1), u2 = g->UsesTrack(t2);
    // A finger that is already in a pair can't form another pair with a third finger. A pinch and
    // a rotate on the same two tracks don't block each other, so both can run at once.
    if (u1 != u2) return true;
    if (u1 && u2 && dynamic_cast<const Kind*>(g.get())) return true;
  }
  return false;
}

// Tests whether the fingers have moved along the line between them since they were pressed. At
// least one must have gone further than pinchDistance.
bool IsPinch(const GestureTrack& first, const GestureTrack& second) {
  const Sample* l1 = first.Back(0);
  const Sample* l2 = second.Back(0);
  const double d1x = l1->xIn - first.first.xIn, d1y = l1->yIn - first.first.yIn;
  const double d2x = l2->xIn - second.first.xIn, d2y = l2->yIn - second.first.yIn;
  const double len1 = std::hypot(d1x, d1y), len2 = std::hypot(d2x, d2y);
  if (len1 <= g_settings.pinchDistance && len2 <= g_settings.pinchDistance) return false;
  double ux = l2->xIn - l1->xIn, uy = l2->yIn - l1->yIn;
  const double ul = std::hypot(ux, uy);
  ux = ul > 0 ? ux / ul : 0;
  uy = ul > 0 ? uy / ul : 0;
  const bool moves1 = len1 >= 0.001, moves2 = len2 >= 0.001;
  const double n1x = moves1 ? d1x / len1 : 0, n1y = moves1 ? d1y / len1 : 0;
  const double n2x = moves2 ? d2x / len2 : 0, n2y = moves2 ? d2y / len2 : 0;
  const double ct = std::cos(g_settings.pinchAngleTowards / kDegreesPerRadian);
  const double ca = std::cos(g_settings.pinchAngleAway / kDegreesPerRadian);
  const double co = std::cos(g_settings.pinchOppositionAngle / kDegreesPerRadian);
  // Cosines of each finger's path against the line to the other finger: 1 is straight towards it,
  // 0 sideways, -1 straight away. k2 is negated because the unit vector runs from the first finger
  // to the second. With both angles at 45 degrees, along accepts values above 0.707 or below
  // -0.707.
  const double k1 = n1x * ux + n1y * uy, k2 = -(n2x * ux + n2y * uy);
  auto along = [&](double k) { return k > ct || k < -ca; };
  // One finger may rest while the other does the pinching.
  if (moves1 && !moves2) return along(k1);
  if (moves2 && !moves1) return along(k2);
  if (!moves1 || !moves2) return false;
  // When both move, their paths must be nearly opposite: with 30 degrees allowed, the dot product
  // has to be below -0.866.
  if (n1x * n2x + n1y * n2y >= -co) return false;
  return along(k1) || along(k2);
}

// Walks both tracks back over the rotate time, summing the turn of the line between them.
bool IsRotate(const GestureTrack& first, const GestureTrack& second, int64_t now) {
  const int64_t horizon = now - g_settings.rotateTime;
  int i1 = 0, i2 = 0;
  double sum = 0, previous = 0;
  bool havePrevious = false;
  int64_t oldest = now;
  for (;;) {
    const Sample* a = first.Back(i1);
    const Sample* b = second.Back(i2);
    if (!a || !b) break;
    oldest = std::max(a->time, b->time);
    if (a->time < horizon && b->time < horizon) break;
    double angle = 0;
    if (LineAngle(a->x, a->y, b->x, b->y, &angle)) {
      if (havePrevious) {
        // Stepping back in time: the turn from this older angle to the newer one.
        const double next = sum + WrapAngle(previous - angle);
        // A sum that changes sign means the fingers had turned the other way before, so the walk
        // stops and keeps the turn added up so far.
        if ((sum > 0 && next < 0) || (sum < 0 && next > 0)) break;
        sum = next;
      }
      previous = angle;
      havePrevious = true;
    }
    if (a->time >= b->time) ++i1;
    if (b->time >= a->time) ++i2;
  }
  // oldest is the time of the sample where the walk stopped, so two fingers put down less than
  // rotateTime ago don't qualify, however far they have turned.
  return now - oldest >= g_settings.rotateTime && std::fabs(sum) > g_settings.rotateAngle / kDegreesPerRadian;
}

// Gestures added here get their first Update, and queue their start event, in the next frame.
void DetectTwoFingerGestures(int64_t now) {
  auto& tracks = g_rec.tracks;
  for (size_t i = 0; i < tracks.size(); ++i)
    for (size_t j = i + 1; j < tracks.size(); ++j) {
      const GestureTrack& a = *tracks[i];
      const GestureTrack& b = *tracks[j];
      if (a.ended || b.ended || PairTaken<CGesturePinch>(a.id, b.id)) continue;
      if (IsPinch(a, b)) AddGesture<CGesturePinch>(now, a.id, b.id);
    }
  for (size_t i = 0; i < tracks.size(); ++i)
    for (size_t j = i + 1; j < tracks.size(); ++j) {
      const GestureTrack& a = *tracks[i];
      const GestureTrack& b = *tracks[j];
      if (a.ended || b.ended || PairTaken<CGestureRotate>(a.id, b.id)) continue;
      if (IsRotate(a, b, now)) AddGesture<CGestureRotate>(now, a.id, b.id);
    }
}

// Runs at the start of a frame and not right after Deliver, so an event's map stays alive until
// the next processed frame.
void FreeEvents() {
  for (const QueuedEvent& e : g_rec.events)
    if (e.map >= 0) FreeMap(e.map);
  g_rec.events.clear();
}

// event_data names the map only while its event runs, also when a handler throws.
struct EventDataScope {
  explicit EventDataScope(int32_t map) { g_eventData = map; }
  ~EventDataScope() { g_eventData = -1; }
  EventDataScope(const EventDataScope&) = delete;
  EventDataScope& operator=(const EventDataScope&) = delete;
};

void Deliver() {
  IInputEventWorld& w = *g_rec.world;
  // Handlers may queue nothing here, but index anyway: the list is ours until the next frame.
  for (size_t e = 0; e < g_rec.events.size(); ++e) {
    const QueuedEvent& ev = g_rec.events[e];
    const int64_t counter = w.NewDispatch();
    EventDataScope scope(ev.map);
    for (int32_t id : ev.ids) {
      // Looked up anew for each id, since a handler that ran before may have removed the instance;
      // null is then skipped.
      void* inst = w.FindInstance(id);
      if (!inst || w.IsPassedOver(inst) || w.Stamp(inst) > counter) continue;
      if (w.HasEvent(inst, kEventGesture, ev.type)) w.Perform(inst, kEventGesture, ev.type);
    }
    // The global form goes to the instances listed for it wherever they stand, with no test
    // against the finger's position.
    struct Ctx {
      IInputEventWorld* w;
      int64_t counter;
      int32_t subtype;
    } ctx{&w, counter, kGestureGlobalOffset + ev.type};
    w.ForEachListed(
        kEventGesture, ctx.subtype,
        [](void* user, void* instance) {
          auto& c = *static_cast<Ctx*>(user);
          if (c.w->IsPassedOver(instance) || c.w->Stamp(instance) > c.counter) return;
          c.w->Perform(instance, kEventGesture, c.subtype);
        },
        &ctx);
  }
}

// Counts the listings of plain and global subtypes alike. ProcessGestures takes this count once
// and keeps it until Gestures_Shutdown; with a count of zero it does no work, not even tracking
// fingers.
int32_t CountGestureObjects(IInputEventWorld& world) {
  int32_t count = 0;
  for (int32_t s = 0; s <= kRotateEnd; ++s)
    count += world.ListedCount(kEventGesture, s) + world.ListedCount(kEventGesture, kGestureGlobalOffset + s);
  return count;
}

}  // namespace

GestureSettings& Gestures_Settings() { return g_settings; }
void Gestures_SetClock(int64_t (*clock)()) { g_clock = clock; }
int32_t Gestures_GetEventData() { return g_eventData; }
void Gestures_SetEventData(int32_t map) { g_eventData = map; }

void ProcessGestures(IInputEventWorld& world) {
  if (world.OldInputOrder()) return;
  if (!g_rec.counted) {
    g_rec.objectCount = CountGestureObjects(world);
    g_rec.counted = true;
  }
  if (g_rec.objectCount == 0) return;
  g_rec.world = &world;
  FreeEvents();
  const int64_t now = Now();
  UpdateTracks(now);
  // Gestures made during the pass join its end and are updated in it too.
  for (size_t i = 0; i < g_rec.gestures.size(); ++i) {
    CGesture* g = g_rec.gestures[i].get();
    if (g->state != -1) g->Update(now);
    g->lastUpdate = now;
  }
  // Delivery waits until the updates are done, so event handlers don't run while the gesture list
  // is being walked.
  Deliver();
  auto& gestures = g_rec.gestures;
  gestures.erase(std::remove_if(gestures.begin(), gestures.end(), [](const auto& g) { return g->state == -1; }),
                 gestures.end());
  for (int32_t d = 0; d < kIOMouseDevices; ++d) {
    if (!FingerDown(d)) continue;
    if (std::any_of(gestures.begin(), gestures.end(), [d](const auto& g) { return g->UsesDevice(d); })) continue;
    AddGesture<CGestureUnknown>(now, d, IO_GetDeviceWindowX(d), IO_GetDeviceWindowY(d));
  }
  DetectTwoFingerGestures(now);
}

// Frees the queued maps before dropping the rest, and clears the count so that the next
// ProcessGestures takes it again. The settings, the clock and the id counters are kept.
void Gestures_Shutdown() {
  FreeEvents();
  g_rec.gestures.clear();
  g_rec.tracks.clear();
  g_rec.counted = false;
  g_rec.objectCount = 0;
  g_rec.world = nullptr;
  g_eventData = -1;
}
