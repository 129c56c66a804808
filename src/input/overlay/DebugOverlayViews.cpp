// Debug references and the game's own debug views: views hold sections, sections hold
// controls bound to game variables through references.
#include <SDL.h>
#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drawing/sprites/CSprite.h"
#include "graphics/texture/TextureTable.h"
#include "input/overlay/DebugOverlay.h"
#include "input/overlay/DebugOverlayInternal.h"
#include "library/MiscBuiltins.h"
#include "library/json/Json.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/Compare.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/ScriptException.h"
#include "script/Variables.h"


namespace {

// A reference is one of two kinds. With a valid base it names an element of the array that base
// reads as; otherwise it names a variable of the target instance. In both kinds indexRef, when
// valid, supplies the index in place of arrayIndex.
struct DebugRef {
  int32_t base = -1;
  int32_t indexRef = -1;
  CWeakRef* target = nullptr;
  int32_t variable = -1;
  int32_t arrayIndex = kDebugRefNoIndex;
  std::string name;
};

// References live for the whole run; the table owns them.
std::vector<std::unique_ptr<DebugRef>> g_refs;
// Gives every control its own number, which is pushed as the Dear ImGui ID so that equal labels do
// not clash.
int32_t g_controlIds = 0;

// Takes ownership of the reference and returns its position, which is the handle callers keep.
// Entries must therefore never be moved to another position; an empty slot is filled first.
int32_t Register(DebugRef* ref) {
  for (size_t i = 0; i < g_refs.size(); ++i)
    if (!g_refs[i]) {
      g_refs[i].reset(ref);
      return int32_t(i);
    }
  // Capacity grows by half, starting from 15: a full table of 15 goes to 45 / 2 = 22.
  if (g_refs.size() == g_refs.capacity()) g_refs.reserve(std::max<size_t>(g_refs.size(), 10) * 3 / 2);
  g_refs.emplace_back(ref);
  return int32_t(g_refs.size()) - 1;
}

DebugRef* RefAt(int32_t i) { return i >= 0 && i < int32_t(g_refs.size()) ? g_refs[size_t(i)].get() : nullptr; }

int32_t MakeTargetRef(const char* name, ZQObjectBase* target, int32_t variable, int32_t index, int32_t indexRef) {
  auto* r = new DebugRef;
  r->name = name ? name : "";
  r->target = new CWeakRef();
  r->target->SetTarget(target);
  if (target) target->AddWeakRef(r->target);
  // The table holds the weak reference by raw pointer, so it is registered as a root with the
  // collector. The target may still go away, which is why m_pTarget is tested before each access.
  GC_AddRoot(r->target);
  r->variable = variable;
  r->arrayIndex = index;
  r->indexRef = indexRef;
  return Register(r);
}

// Declared ahead because reading a reference may need its index, and the index may itself be a
// reference to read.
bool Read(const DebugRef* r, RValue* out, int depth = 0);

// Gives the fixed index, or the value of indexRef when there is one. If that cannot be read the
// result is false and *index keeps the fixed value; element access then gives up, while variable
// access ignores the result and carries on with the fixed index.
bool IndexOf(const DebugRef* r, int32_t* index, int depth) {
  *index = r->arrayIndex;
  const DebugRef* ir = RefAt(r->indexRef);
  if (!ir) return true;
  RValueHolder v;
  if (!Read(ir, v.Get(), depth + 1)) return false;
  *index = RValueToInt32(v.Get());
  return true;
}

// References may name each other; a cycle reads as unreadable rather than recursing forever.
constexpr int kMaxDepth = 32;

bool ReadUnguarded(const DebugRef* r, RValue* out, int depth) {
  // The previous content is released first, so out must already hold a valid value. The early
  // returns below leave it undefined.
  RValue_Destroy(out);
  RValue_SetUndefined(out);
  // Each hop through a base or an index adds one to depth, so depths 0 to 32 are served and 33 is
  // refused.
  if (!r || depth > kMaxDepth) return false;
  if (const DebugRef* base = RefAt(r->base)) {
    RValueHolder array;
    if (!Read(base, array.Get(), depth + 1) || RValue_GetKind(array.Get()) != VALUE_ARRAY) return false;
    int32_t index = 0;
    if (!IndexOf(r, &index, depth)) return false;
    RValue element;
    RValue_SetUndefined(&element);
    if (!GetPropertyValue(&element, array.Get(), nullptr, index, false, false)) return false;
    // The element is read into a local first, so out changes only when the lookup succeeded.
    RValue_Copy(out, &element);
    return true;
  }
  int32_t index = r->arrayIndex;
  if (r->indexRef >= 0) IndexOf(r, &index, depth);
  if (!r->target || !r->target->m_pTarget) return false;
  return GetInstanceVariable(r->target->m_pTarget, r->variable, index, out, false, false);
}

bool WriteUnguarded(const DebugRef* r, const RValue* value, int depth) {
  if (!r || depth > kMaxDepth) return false;
  if (const DebugRef* base = RefAt(r->base)) {
    RValueHolder array;
    if (!Read(base, array.Get(), depth + 1) || RValue_GetKind(array.Get()) != VALUE_ARRAY) return false;
    int32_t index = 0;
    // Unlike the read path, a write turns down negative indices itself before it reaches the
    // array.
    if (!IndexOf(r, &index, depth) || index < 0) return false;
    ArraySetValue(array.Get(), value, nullptr, index);
    return true;
  }
  int32_t index = r->arrayIndex;
  if (r->indexRef >= 0) IndexOf(r, &index, depth);
  if (!r->target || !r->target->m_pTarget) return false;
  return SetInstanceVariable(r->target->m_pTarget, r->variable, index, value);
}

// References are read while Dear ImGui builds a frame: a script error from a variable access
// must not leave its windows half open, so it only makes the reference unreadable.
bool Read(const DebugRef* r, RValue* out, int depth) {
  // Nested reads come back through here, so an error in a base or index reference is caught at its
  // own level and reaches the outer one as a plain false.
  try {
    return ReadUnguarded(r, out, depth);
  } catch (const ZQKFLException&) {
    return false;
  }
}

bool Write(const DebugRef* r, const RValue* value, int depth = 0) {
  try {
    return WriteUnguarded(r, value, depth);
  } catch (const ZQKFLException&) {
    return false;
  }
}

std::string ValueText(const RValue* v) {
  CTextForm t;
  t.Append(v);
  return t.Text() ? t.Text() : "";
}

// These are the same two bits the view window is created with, so adding a view, section or
// control turns that window on.
void SetOverlayOn() { DebugOverlay_State().flags |= kOverlayOpenBit | kOverlayDebugViewBit; }

}  // namespace

// ---------------------------------------------------------------- Controls.
class DBGControl {
 public:
  // A spanning control takes the full width of the section; the others fill two columns, label and
  // widget. DBGSection reads m_spans to switch the layout.
  DBGControl(const char* label, bool spans) : m_spans(spans), m_id(g_controlIds++), m_label(label ? label : "") {}
  DBGControl(const DBGControl&) = delete;
  DBGControl& operator=(const DBGControl&) = delete;
  virtual ~DBGControl() = default;
  virtual void Draw() = 0;
  // Both JSON methods do nothing by default, so buttons, texts and line joins take no part in copy
  // and paste.
  virtual void WriteJson(json_object*) {}
  virtual void ReadJson(const char*, json_object*) {}

  // The links belong to the DBGList that owns the control, so a control can be in one list at a
  // time.
  DBGControl* m_next = nullptr;
  DBGControl* m_prev = nullptr;
  bool m_spans;
  int32_t m_id;
  std::string m_label;
};

namespace {

// A control bound to one reference, drawn as label and widget in two columns.
class DBGRefControl : public DBGControl {
 public:
  DBGRefControl(const char* label, int32_t ref) : DBGControl(label, false), m_ref(ref) {
    // Without a label the control shows the reference's name.
    if (m_label.empty() && RefAt(ref)) m_label = RefAt(ref)->name;
    // Dear ImGui does not display text after ##, so the widget gets an ID unique to this object
    // and no second label.
    std::snprintf(m_hidden, sizeof m_hidden, "##%p", static_cast<void*>(this));
  }
  void Draw() override {
    ImGui::TextUnformatted(m_label.c_str());
    ImGui::NextColumn();
    RValueHolder v;
    const bool ok = Read(RefAt(m_ref), v.Get());
    ImGui::BeginDisabled(!ok);
    RValueHolder out;
    // The widget is drawn even when the value is unreadable, but disabled, and nothing is written
    // in that case. A Widget that returns true must have set out.
    if (Widget(ok, v.Get(), out.Get()) && ok) Write(RefAt(m_ref), out.Get());
    ImGui::EndDisabled();
    // The second column step returns to the first column, ready for the next control's row.
    ImGui::NextColumn();
  }
  void WriteJson(json_object* o) override {
    RValueHolder v;
    const DebugRef* r = RefAt(m_ref);
    // Values are keyed by reference name, not by label. Unreadable ones are left out, and controls
    // whose references share a name also share one entry.
    if (r && Read(r, v.Get())) json_object_object_add(o, r->name.c_str(), Json_FromRValue(v.Get()));
  }
  void ReadJson(const char* name, json_object* value) override {
    const DebugRef* r = RefAt(m_ref);
    // Matching by reference name lets a copied section be pasted into another one whose references
    // have the same names.
    if (!r || r->name != name) return;
    RValueHolder v;
    Json_ToRValue(value, v.Get());
    Write(r, v.Get());
  }
  // Draws the widget for `value`; true with `out` set when the user changed it.
  virtual bool Widget(bool ok, const RValue* value, RValue* out) = 0;

 protected:
  int32_t m_ref;
  char m_hidden[32];
};

class DBGCheckBox final : public DBGRefControl {
 public:
  using DBGRefControl::DBGRefControl;
  bool Widget(bool ok, const RValue* v, RValue* out) override {
    // The state is taken from the variable on every frame, so changes made by the game show up at
    // once.
    m_state = ok && RValueToBool(v);
    if (!ImGui::Checkbox(m_hidden, &m_state)) return false;
    RValue_ResultBool(*out, m_state);
    return true;
  }
  bool m_state = false;
};

class DBGColour final : public DBGRefControl {
 public:
  using DBGRefControl::DBGRefControl;
  bool Widget(bool ok, const RValue* v, RValue* out) override {
    // Red is the lowest byte: 0x0080FF gives red 1.0, green 128 / 255 and blue 0. An unreadable
    // value becomes -1, which shows as white.
    const uint32_t c = uint32_t(ok ? RValueToInt32(v) : -1);
    float rgb[3] = {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f};
    if (!ImGui::ColorEdit3(m_hidden, rgb)) return false;
    // The editor handles three channels only, so the top byte is carried over unchanged. The sum
    // is done in double, which keeps large results positive: a top byte of 255 contributes
    // 4278190080.
    const uint32_t a = c >> 24;
    const double r = double(uint32_t(rgb[0] * 255) + uint32_t(rgb[1] * 255) * 256u + uint32_t(rgb[2] * 255) * 65536u) +
                     double(a) * 16777216.0;
    RValue_SetReal(out, r);
    return true;
  }
};

class DBGSlider : public DBGRefControl {
 public:
  DBGSlider(const char* label, int32_t ref, double lo, double hi) : DBGRefControl(label, ref), m_min(lo), m_max(hi) {}
  bool Widget(bool ok, const RValue* v, RValue* out) override {
    // The widget works in single precision. The variable is rounded to that only when the user
    // moves the slider, since an untouched slider writes nothing.
    float f = ok ? float(RValueToReal(v)) : 0.0f;
    if (!ImGui::SliderFloat(m_hidden, &f, float(m_min), float(m_max), "%.3f", 0)) return false;
    RValue_SetReal(out, f);
    return true;
  }
  double m_min, m_max;
};

class DBGSliderInt final : public DBGSlider {
 public:
  using DBGSlider::DBGSlider;
  bool Widget(bool ok, const RValue* v, RValue* out) override {
    int i = ok ? RValueToInt32(v) : 0;
    // The limits are stored as doubles by the base class and cut to whole numbers here. The result
    // is written back as a real.
    if (!ImGui::SliderInt(m_hidden, &i, int(m_min), int(m_max), "%d", 0)) return false;
    RValue_SetReal(out, i);
    return true;
  }
};

class DBGTextInput final : public DBGRefControl {
 public:
  using DBGRefControl::DBGRefControl;
  bool Widget(bool ok, const RValue* v, RValue* out) override {
    const std::string t = ok ? ValueText(v) : "";
    // The buffer is refilled from the variable each frame, cut to 1023 bytes plus the terminator.
    std::snprintf(m_buffer, sizeof m_buffer, "%.1023s", t.c_str());
    if (!ImGui::InputText(m_hidden, m_buffer, 1023, 0)) return false;
    // An edit stores a string, whatever type the variable held before.
    RValue_SetString(out, m_buffer);
    return true;
  }
  char m_buffer[1024] = {};
};

// Shows the value as text and never changes it: Widget returns false, so Draw does not write, and
// the empty ReadJson makes paste skip it. Copy still includes the value.
class DBGWatch final : public DBGRefControl {
 public:
  using DBGRefControl::DBGRefControl;
  bool Widget(bool, const RValue*, RValue*) override {
    ImGui::TextUnformatted(DebugRef_Text(m_ref).c_str());
    return false;
  }
  void ReadJson(const char*, json_object*) override {}
};

// Drop-down: names with their values (the specifier form keeps reals, the list form copies).
class DBGDropDown final : public DBGRefControl {
 public:
  DBGDropDown(const char* label, int32_t ref) : DBGRefControl(label, ref) {}
  ~DBGDropDown() override {
    // The entries are plain values without a holder, so they are released by hand.
    for (RValue& v : m_values) RValue_Destroy(&v);
  }
  bool Widget(bool ok, const RValue* v, RValue* out) override {
    // A value that matches no entry is shown as the first one, but the variable keeps its value
    // until the user picks something.
    int current = 0;
    if (ok) {
      for (size_t i = 0; i < m_values.size(); ++i) {
        // Entries from a specifier are always reals, so m_real can be read directly. Listed values
        // may have other types and go through the runtime's comparison.
        const bool equal = m_fromSpecifier ? RValueToReal(v) == m_values[i].m_real
                                           : CompareValues(v, &m_values[i], g_CompareEpsilon, false) == 0;
        if (equal) {
          current = int(i);
          break;
        }
      }
    }
    // The pointers refer into m_names, which does not change during the call.
    std::vector<const char*> names;
    for (const std::string& n : m_names) names.push_back(n.c_str());
    if (!ImGui::Combo(m_hidden, &current, names.data(), int(names.size()), 4)) return false;
    if (current < 0 || current >= int(m_values.size())) return false;
    // m_names and m_values are filled in step, so the chosen position selects the value too.
    RValue_Copy(out, &m_values[size_t(current)]);
    return true;
  }
  bool m_fromSpecifier = true;
  std::vector<std::string> m_names;
  std::vector<RValue> m_values;
};

class DBGButton final : public DBGControl {
 public:
  DBGButton(const char* label, int32_t ref, int32_t w, int32_t h) : DBGControl(label, true), m_ref(ref), m_w(w), m_h(h) {}
  void Draw() override {
    if (!RefAt(m_ref)) return;
    RValueHolder v;
    const bool callable = Read(RefAt(m_ref), v.Get()) && RValue_IsScriptFunction(v.Get());
    ImGui::BeginDisabled(!callable);
    // The function is not run while the window is being built but passed to the deferCall hook.
    // Without a hook a click does nothing.
    if (ImGui::Button(m_label.c_str(), ImVec2(float(m_w), float(m_h))) && callable && DebugOverlay_Hooks().deferCall)
      DebugOverlay_Hooks().deferCall(v.Get());
    ImGui::EndDisabled();
  }
  int32_t m_ref, m_w, m_h;
};

class DBGText final : public DBGControl {
 public:
  DBGText(const char* label, int32_t ref) : DBGControl(label, true), m_ref(ref) {}
  void Draw() override {
    // A negative reference marks fixed text, which is the label itself. With a reference the value
    // is drawn and the label is not.
    if (m_ref < 0) {
      ImGui::TextUnformatted(m_label.c_str());
      return;
    }
    ImGui::TextUnformatted(DebugRef_Text(m_ref).c_str());
  }
  int32_t m_ref;
};

class DBGSameLine final : public DBGControl {
 public:
  // Counts as spanning, so between two spanning controls such as buttons it does not cause a
  // change of columns.
  DBGSameLine() : DBGControl("", true) {}
  void Draw() override { ImGui::SameLine(); }
};

// m_sprite and m_frame are reference handles, not a sprite and frame number; both must be readable
// before anything is drawn.
class DBGSprite final : public DBGControl {
 public:
  DBGSprite(const char* label, int32_t sprite, int32_t frame) : DBGControl(label, false), m_sprite(sprite), m_frame(frame) {}
  void Draw() override {
    ImGui::TextUnformatted(m_label.c_str());
    ImGui::NextColumn();
    RValueHolder s, f;
    const bool ok = Read(RefAt(m_sprite), s.Get()) && Read(RefAt(m_frame), f.Get());
    ImGui::BeginDisabled(!ok);
    if (ok) DrawFrame(RValueToInt32(s.Get()), RValueToInt32(f.Get()));
    ImGui::EndDisabled();
    ImGui::NextColumn();
  }
  void DrawFrame(int32_t index, int32_t frame) {
    CSprite* sprite = Sprite_Get(index);
    if (!sprite || sprite->m_frameCount <= 0) return;
    const int32_t n = sprite->m_frameCount;
    // The frame wraps in both directions: with 4 frames, 5 becomes 1 and -1 becomes 3.
    frame %= n;
    if (frame < 0) frame += n;
    ImGui::Text("%s - frame %d/%d", sprite->m_name.c_str(), frame, n);
    const TPE* tpe = sprite->GetTPE(frame);
    if (!tpe) return;
    TextureEntry* page = Texture_Get(tpe->texture, true, false, true, false);
    if (!page || !page->texture) return;
    const float tw = page->texelWidth, th = page->texelHeight;
    // The entry's rectangle is in texels of the page and is scaled to texture coordinates: with a
    // texelWidth of 1/256, x = 64 gives 0.25.
    const ImVec2 uv0(tpe->x * tw, tpe->y * th), uv1((tpe->x + tpe->cropWidth) * tw, (tpe->y + tpe->cropHeight) * th);
    const ImVec2 at = ImGui::GetCursorPos();
    // The image holds only the cropped part, so it is shifted to its place within the full sprite.
    // Afterwards the cursor goes to the far corner of the full size, so the space taken does not
    // vary with the crop.
    ImGui::SetCursorPos(ImVec2(at.x + tpe->cropX, at.y + tpe->cropY));
    ImGui::Image(static_cast<ImTextureID>(page->texture), ImVec2(tpe->cropWidth, tpe->cropHeight), uv0, uv1);
    ImGui::SetCursorPos(ImVec2(at.x + float(sprite->m_width), at.y + float(sprite->m_height)));
  }
  void WriteJson(json_object* o) override {
    for (int32_t ref : {m_sprite, m_frame}) {
      RValueHolder v;
      const DebugRef* r = RefAt(ref);
      if (r && Read(r, v.Get())) json_object_object_add(o, r->name.c_str(), Json_FromRValue(v.Get()));
    }
  }
  void ReadJson(const char* name, json_object* value) override {
    for (int32_t ref : {m_sprite, m_frame}) {
      const DebugRef* r = RefAt(ref);
      // The loop goes on after a mismatch or a match, as either reference, or both, may have this
      // name.
      if (!r || r->name != name) continue;
      RValueHolder v;
      Json_ToRValue(value, v.Get());
      Write(r, v.Get());
    }
  }
  int32_t m_sprite, m_frame;
};

}  // namespace

// A control that owns a list of others: a section its controls, a view its sections, the
// overlay its views.
class DBGList : public DBGControl {
 public:
  using DBGControl::DBGControl;
  ~DBGList() override {
    while (m_first) {
      // The link is read before the control is deleted. Deleting a view this way also deletes its
      // sections and their controls.
      DBGControl* next = m_first->m_next;
      delete m_first;
      m_first = next;
    }
  }
  // Takes ownership. The control must not be in a list already, and its m_next must be null
  // because it becomes the tail.
  void Append(DBGControl* c) {
    c->m_prev = m_last;
    if (m_last) m_last->m_next = c;
    else m_first = c;
    m_last = c;
  }
  // Unlinks and deletes `c`; false when it is not in this list.
  bool Delete(const DBGControl* c) {
    // The pointer is only compared, never followed, so one that was already deleted or is null
    // simply gives false.
    for (DBGControl* x = m_first; x; x = x->m_next) {
      if (x != c) continue;
      (x->m_prev ? x->m_prev->m_next : m_first) = x->m_next;
      (x->m_next ? x->m_next->m_prev : m_last) = x->m_prev;
      delete x;
      return true;
    }
    return false;
  }
  int32_t Count() const {
    int32_t n = 0;
    for (const DBGControl* c = m_first; c; c = c->m_next) ++n;
    return n;
  }
  DBGControl* m_first = nullptr;
  DBGControl* m_last = nullptr;
};

class DBGSection final : public DBGList {
 public:
  explicit DBGSection(const char* name) : DBGList(name, false) {}
  void Draw() override {
    // Overlap is allowed so that the two buttons placed on the header receive their own clicks.
    const bool open = ImGui::CollapsingHeader(m_label.c_str(), ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_AllowItemOverlap);
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Two buttons of 60 with a gap of 2 make the 122. They are handled before the early return, so
    // they also work on a closed section.
    ImGui::SameLine(right - 122);
    if (ImGui::Button("Copy##foo", ImVec2(60, 20))) Copy();
    ImGui::SameLine(right - 60);
    if (ImGui::Button("Paste##foo", ImVec2(60, 20))) Paste();
    if (!open) return;
    // The header is laid out in one column. Columns are changed only when the kind of control
    // changes, so neighbouring two-column rows stay in one set.
    bool spanning = true;
    for (DBGControl* c = m_first; c; c = c->m_next) {
      ImGui::PushID(c->m_id);
      if (c->m_spans != spanning) {
        ImGui::Columns(c->m_spans ? 1 : 2, nullptr, true);
        spanning = c->m_spans;
      }
      c->Draw();
      ImGui::PopID();
    }
    // Restores a single column for whatever follows the section.
    ImGui::Columns(1);
  }
  void Copy() {
    json_object* o = json_object_new_object();
    for (DBGControl* c = m_first; c; c = c->m_next) c->WriteJson(o);
    // The clipboard is the display server's: without SDL's video layer there is none.
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(json_object_to_json_string_ext(o, JSON_C_TO_STRING_PRETTY));
    // The JSON text belongs to the object, so the object is released only after the clipboard
    // call.
    json_object_put(o);
  }
  void Paste() {
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return;
    char* text = SDL_GetClipboardText();
    json_object* o = text ? json_tokener_parse(text) : nullptr;
    SDL_free(text);
    // Text that does not parse gives null, and JSON other than an object is released without being
    // used.
    if (o && json_object_is_type(o, json_type_object)) {
      json_object_object_foreach(o, key, value) {
        // Each key is offered to all controls, which pick out their own by name; unknown keys have
        // no effect.
        for (DBGControl* c = m_first; c; c = c->m_next) c->ReadJson(key, value);
      }
    }
    if (o) json_object_put(o);
  }
};

class DBGView final : public DBGList {
 public:
  DBGView(const char* name, bool visible, int32_t x, int32_t y, int32_t w, int32_t h)
      : DBGList(name, false), m_visible(visible), m_x(x), m_y(y), m_w(w), m_h(h) {}
  void Draw() override {
    if (!m_visible) return;
    // The pair -1, -1 leaves the placement to Dear ImGui; if just one of them is -1 it is used as
    // a coordinate. Position and size are applied once, so the user's later moves are kept.
    if (!(m_x == -1 && m_y == -1)) ImGui::SetNextWindowPos(ImVec2(float(m_x), float(m_y)), ImGuiCond_Once);
    ImGui::SetNextWindowSize(ImVec2(float(m_w), float(m_h)), ImGuiCond_Once);
    // The collapsed state is imposed every frame from the value saved after the last Begin, which
    // is where a click on the arrow is picked up.
    ImGui::SetNextWindowCollapsed(m_collapsed);
    // Passing m_visible adds a close button that hides the view until the menu turns it back on.
    // End is needed whatever Begin returns.
    if (ImGui::Begin(m_label.c_str(), &m_visible)) {
      ImGui::BeginChild("##Sections", ImVec2(0, 0), false);
      for (DBGControl* s = m_first; s; s = s->m_next) {
        ImGui::PushID(s->m_id);
        s->Draw();
        ImGui::PopID();
      }
      ImGui::EndChild();
    }
    m_collapsed = ImGui::IsWindowCollapsed();
    ImGui::End();
  }
  bool m_visible, m_collapsed = false;
  int32_t m_x, m_y, m_w, m_h;
};

namespace {

// The overlay's views, in creation order. Never destroyed at exit: controls hold values of
// the runtime, which may be gone by then.
class DBGViewList final : public DBGList {
 public:
  DBGViewList() : DBGList("", false) {}
  void Draw() override {
    for (DBGControl* v = m_first; v; v = v->m_next) v->Draw();
  }
};
DBGViewList& Views() {
  static auto* views = new DBGViewList();
  return *views;
}

// Never returns null, as a default view is made when there is none. The cast holds because only
// views are appended to this list.
DBGView* LastView() {
  if (!Views().m_last) DebugOverlay_AddView("Default", true, -1, -1, 500, 400);
  return static_cast<DBGView*>(Views().m_last);
}

// Takes ownership and appends to the last section of the last view, creating either when missing.
// The order of the creation calls therefore decides where a control ends up.
void AddControl(DBGControl* c) {
  DBGView* v = LastView();
  if (!v->m_last) v->Append(new DBGSection("Default"));
  static_cast<DBGSection*>(v->m_last)->Append(c);
  SetOverlayOn();
}

bool Valid(int32_t ref) { return RefAt(ref) != nullptr; }

class KFDebugViewControl final : public KFDebugWindowBase {
 public:
  KFDebugViewControl() : KFDebugWindowBase("DebugView", kOverlayOpenBit | kOverlayDebugViewBit) {}
  void Draw() override {
    // Opens no window of its own; each visible view begins its own.
    Views().Draw();
  }
};

}  // namespace

KFDebugWindowBase* DebugOverlay_CreateViewWindow() { return new KFDebugViewControl(); }

void DebugViews_MenuItems() {
  for (DBGControl* c = Views().m_first; c; c = c->m_next) {
    auto* v = static_cast<DBGView*>(c);
    if (ImGui::MenuItem(v->m_label.c_str(), nullptr, v->m_visible)) v->m_visible = !v->m_visible;
  }
}

// ---------------------------------------------------------------- References.
int32_t DebugRef_Create(const char* name, ZQObjectBase* target, int32_t variableId, int32_t arrayIndex) {
  return MakeTargetRef(name, target, variableId, arrayIndex, -1);
}

int32_t DebugRef_CreateWithIndexRef(const char* name, ZQObjectBase* target, int32_t variableId, int32_t indexRef) {
  // The no-index value stays in arrayIndex and is what the access uses if indexRef cannot be read.
  return MakeTargetRef(name, target, variableId, kDebugRefNoIndex, indexRef);
}

int32_t DebugRef_CreateElement(int32_t baseRef, int32_t arrayIndex) {
  auto* r = new DebugRef;
  r->base = baseRef;
  r->arrayIndex = arrayIndex;
  // An element takes over its base's name, so it also shares the base's key in copied JSON. A base
  // that does not exist still yields a handle, one that fails to read.
  if (const DebugRef* b = RefAt(baseRef)) r->name = b->name;
  return Register(r);
}

int32_t DebugRef_CreateElementByRef(int32_t baseRef, int32_t indexRef) {
  const int32_t i = DebugRef_CreateElement(baseRef, kDebugRefNoIndex);
  // The handle has just been returned by Register, so the entry exists and needs no check.
  g_refs[size_t(i)]->indexRef = indexRef;
  return i;
}

int32_t DebugRef_Count() { return int32_t(g_refs.size()); }
// The pointer refers to the string inside the reference and is null for an unknown handle.
const char* DebugRef_Name(int32_t ref) { return RefAt(ref) ? RefAt(ref)->name.c_str() : nullptr; }
bool DebugRef_ReadIndex(int32_t ref, RValue* out) { return Read(RefAt(ref), out); }
bool DebugRef_WriteIndex(int32_t ref, const RValue* value) { return Write(RefAt(ref), value); }

std::string DebugRef_Text(int32_t ref) {
  RValueHolder v;
  return Read(RefAt(ref), v.Get()) ? ValueText(v.Get()) : "Unable to evaluate";
}

// ---------------------------------------------------------------- Creation and deletion.
void DebugOverlay_AddButton(const char* label, int32_t ref, int32_t width, int32_t height) {
  // An unknown reference adds nothing. The name is filled in here because a button does not derive
  // from DBGRefControl, which does this for the other widgets.
  if (Valid(ref)) AddControl(new DBGButton(label ? label : RefAt(ref)->name.c_str(), ref, width, height));
}
void DebugOverlay_AddCheckBox(const char* label, int32_t ref) {
  if (Valid(ref)) AddControl(new DBGCheckBox(label, ref));
}
void DebugOverlay_AddColour(const char* label, int32_t ref) {
  if (Valid(ref)) AddControl(new DBGColour(label, ref));
}
void DebugOverlay_AddDropDown(const char* label, int32_t ref, const char* specifier) {
  if (!Valid(ref)) return;
  auto* d = new DBGDropDown(label, ref);
  // The specifier is a comma-separated list of names, each with an optional :value. Without one an
  // entry gets the previous value plus one, counting from 0: "Low,Mid:5,High" gives 0, 5 and 6. A
  // null specifier leaves a single nameless entry of value 0.
  std::string spec = specifier ? specifier : "";
  int32_t next = 0;
  size_t start = 0;
  while (true) {
    const size_t comma = spec.find(',', start);
    std::string item = spec.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t colon = item.find(':');
    int32_t value = next;
    if (colon != std::string::npos) {
      // atol reads the leading digits only, so a value that is not a number counts as 0.
      value = int32_t(std::atol(item.c_str() + colon + 1));
      item.resize(colon);
    }
    d->m_names.push_back(item);
    RValue v;
    RValue_SetReal(&v, value);
    d->m_values.push_back(v);
    next = value + 1;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  AddControl(d);
}
void DebugOverlay_AddDropDownValues(const char* label, int32_t ref, int32_t count, const char* const* names,
                                    const RValue* values) {
  if (!Valid(ref)) return;
  auto* d = new DBGDropDown(label, ref);
  d->m_fromSpecifier = false;
  // Needs count readable entries in values; missing names become blanks. The copies belong to the
  // control, whose destructor releases them.
  for (int32_t i = 0; i < count; ++i) {
    d->m_names.emplace_back(names && names[i] ? names[i] : "");
    RValue v;
    RValue_SetUndefined(&v);
    RValue_Copy(&v, &values[i]);
    d->m_values.push_back(v);
  }
  AddControl(d);
}
void DebugOverlay_AddSameLine() { AddControl(new DBGSameLine()); }
DBGSection* DebugOverlay_AddSection(const char* name) {
  auto* s = new DBGSection(name);
  // The new section becomes the last one, so controls added next go into it. The view owns it, and
  // the returned pointer ends with it.
  LastView()->Append(s);
  SetOverlayOn();
  return s;
}
void DebugOverlay_AddSlider(const char* label, int32_t ref, double minimum, double maximum) {
  if (Valid(ref)) AddControl(new DBGSlider(label, ref, minimum, maximum));
}
void DebugOverlay_AddSliderInt(const char* label, int32_t ref, int32_t minimum, int32_t maximum) {
  if (Valid(ref)) AddControl(new DBGSliderInt(label, ref, minimum, maximum));
}
void DebugOverlay_AddSprite(const char* label, int32_t spriteRef, int32_t frameRef) {
  if (Valid(spriteRef) && Valid(frameRef))
    AddControl(new DBGSprite(label ? label : RefAt(spriteRef)->name.c_str(), spriteRef, frameRef));
}
void DebugOverlay_AddText(const char* label, int32_t ref) {
  if (!Valid(ref)) {
    // Without a valid reference the label is shown as fixed text; without a label either, nothing
    // is added.
    if (label) AddControl(new DBGText(label, -1));
    return;
  }
  AddControl(new DBGText(label, ref));
}
void DebugOverlay_AddTextInput(const char* label, int32_t ref) {
  if (Valid(ref)) AddControl(new DBGTextInput(label, ref));
}
DBGView* DebugOverlay_AddView(const char* name, bool visible, int32_t x, int32_t y, int32_t width, int32_t height) {
  auto* v = new DBGView(name, visible, x, y, width, height);
  // Being the last view, it receives the sections and controls that are added from now on.
  Views().Append(v);
  SetOverlayOn();
  return v;
}
void DebugOverlay_AddWatch(const char* label, int32_t ref) {
  if (Valid(ref)) AddControl(new DBGWatch(label, ref));
}

bool DebugOverlay_DeleteSection(DBGSection* section) {
  // The caller does not say which view holds the section, so each is tried until one deletes it.
  for (DBGControl* v = Views().m_first; v; v = v->m_next)
    if (static_cast<DBGView*>(v)->Delete(section)) return true;
  return false;
}

// Its sections and controls go with it, but the references they used stay in the table and keep
// their handles.
bool DebugOverlay_DeleteView(DBGView* view) { return Views().Delete(view); }

int32_t DebugOverlay_ViewCount() { return Views().Count(); }

// Counts the section that AddControl would append to, and gives 0 when there is no view or the
// last view has no section.
int32_t DebugOverlay_LastSectionControlCount() {
  const DBGControl* v = Views().m_last;
  const DBGControl* s = v ? static_cast<const DBGView*>(v)->m_last : nullptr;
  return s ? static_cast<const DBGSection*>(s)->Count() : 0;
}

// Each deletion moves m_first on, so the loop ends with an empty list. The next control added then
// creates the default view and section again.
void DebugOverlay_ClearViews() {
  while (Views().m_first) Views().Delete(Views().m_first);
}
