#pragma once
// Keyframe stores: the sorted keyframe list of one track (or one event list of a sequence).
// A keyframe holds one key per channel; keys are small managed objects of one kind per track
// type. A store never holds two keyframes at the same position.
#include <cstdint>
#include <type_traits>

#include "animation/SequenceBase.h"
#include "runtime/containers/HashMap.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/memory/GCOwnerStack.h"
#include "runtime/memory/GarbageCollector.h"

class CAnimCurve;
class CTrackKeyBase;
class IKeyframeStore;

// The script classes of keys (one per key class), keyframes and stores, given when made.
enum SequenceKeyClass : int32_t {
  kKeyClassMoment,
  kKeyClassGraphic,
  kKeyClassAudio,
  kKeyClassReal,
  kKeyClassColour,
  kKeyClassBool,
  kKeyClassString,
  kKeyClassSequence,
  kKeyClassSpriteFrames,
  kKeyClassInstance,
  kKeyClassText,
  kKeyClassParticle,
  kKeyClassMessageEvent,
  kKeyClassCount
};
void SequenceKey_BindScriptClass(CTrackKeyBase* key, SequenceKeyClass keyClass);
void SequenceKeyframe_BindScriptClass(ZQObjectBase* keyframe);
void SequenceKeyframeStore_BindScriptClass(IKeyframeStore* store);

class CTrackKeyBase : public CSequenceBaseClass {
 public:
  CTrackKeyBase();
  int32_t m_channel = -1;
};

// Real-track key: a value with an optional curve that shapes it towards the next keyframe.
class CRealTrackKey : public CTrackKeyBase {
 public:
  CRealTrackKey();
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  // The embedded curve when flagged and present, else the table's curve by id, else none.
  CAnimCurve* GetCurve() const;

  float m_value = 0;
  int32_t m_embeddedCurve = 0;
  int32_t m_curveId = -1;
  CAnimCurve* m_pCurve = nullptr;
};

template <class T>
using KeyframeChannelMap = CHashMap<int32_t, T>;

class IKeyframeStore : public CSequenceBaseClass {
 public:
  IKeyframeStore();
  virtual int32_t GetKeyframeCount() const = 0;
  // Key i without knowing the key class: its span, its keyframe object, its channel keys in
  // slot order (the count; at most `max` written).
  virtual bool KeySpan(int32_t i, float& start, float& length, bool& stretch) const = 0;
  virtual CSequenceBaseClass* KeyframeAt(int32_t i) const = 0;
  virtual int32_t ChannelKeys(int32_t i, CTrackKeyBase** out, int32_t max) const = 0;
  // The keyframes as managed objects, in store order.
  virtual ZQObjectBase* const* KeyframeObjects() const = 0;
  // Replaces the list in the order given (no re-sort). False, changing nothing, when an
  // object is not a keyframe of this store's key type.
  virtual bool SetKeyframeObjects(ZQObjectBase* const* items, int32_t count) = 0;
};



// What every keyframe has whatever its key type: its span and flags, and its channels seen as
// plain keys.
class CKeyframeBase : public CSequenceBaseClass {
 public:
  CKeyframeBase();
  // Channel slots in map order; an empty slot gives null.
  virtual int32_t ChannelSlotCount() const = 0;
  virtual CTrackKeyBase* ChannelSlot(int32_t slot) const = 0;
  virtual int32_t ChannelCount() const = 0;
  virtual bool AcceptsKey(const CTrackKeyBase* key) const = 0;
  // Each key under its own channel, a later one replacing an earlier; false, changing
  // nothing, when a key is not of this keyframe's key type.
  virtual bool ReplaceChannels(CTrackKeyBase* const* keys, int32_t count) = 0;

  float m_key = 0;
  float m_length = 0;
  bool m_stretch = false;
  bool m_disabled = false;
};

template <class T>
class Keyframe : public CKeyframeBase {
 public:
  Keyframe() : m_pChannels(new KeyframeChannelMap<T>(1)) {}
  ~Keyframe() override { delete m_pChannels; }

  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override {
    if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
    ForEachKey([](T key) { GC_MarkStackPush(key, false); });
    return true;
  }

  void Recompute() override;

  template <class F>
  void ForEachKey(F visit) const {
    if (!m_pChannels) return;
    auto* e = m_pChannels->Elements();
    for (int32_t i = 0, n = m_pChannels->Size(); i < n; ++i)
      if (e[i].hash && e[i].value) visit(e[i].value);
  }

  int32_t ChannelSlotCount() const override { return m_pChannels ? m_pChannels->Size() : 0; }
  CTrackKeyBase* ChannelSlot(int32_t slot) const override {
    auto* e = m_pChannels ? m_pChannels->Elements() : nullptr;
    return e && slot >= 0 && slot < m_pChannels->Size() && e[slot].hash ? e[slot].value : nullptr;
  }
  int32_t ChannelCount() const override { return m_pChannels ? m_pChannels->Count() : 0; }
  bool AcceptsKey(const CTrackKeyBase* key) const override {
    return dynamic_cast<const std::remove_pointer_t<T>*>(key) != nullptr;
  }
  bool ReplaceChannels(CTrackKeyBase* const* keys, int32_t count) override {
    for (int32_t i = 0; i < count; ++i)
      if (!AcceptsKey(keys[i])) return false;
    delete m_pChannels;
    m_pChannels = new KeyframeChannelMap<T>(1);
    for (int32_t i = 0; i < count; ++i) {
      T key = dynamic_cast<T>(keys[i]);
      m_pChannels->Insert(key->m_channel, key);
      GC_WriteBarrier(this, key);
    }
    return true;
  }

  KeyframeChannelMap<T>* m_pChannels;
};

template <class T>
void Keyframe<T>::Recompute() {
  int32_t s0 = m_changeStamp;
  ForEachKey([&](T key) {
    if (key->Refresh(s0) && key->m_changeStamp > m_changeStamp) m_changeStamp = key->m_changeStamp;
  });
}

// A real key's own changes do not count; the curve it names does.
template <>
void Keyframe<CRealTrackKey*>::Recompute();

template <class T>
class CKeyFrameStore : public IKeyframeStore {
 public:
  ~CKeyFrameStore() override {
    MemFree(m_pKeyframes);
    m_pKeyframes = nullptr;
    m_count = 0;
  }

  int32_t GetKeyframeCount() const override { return m_count; }
  bool KeySpan(int32_t i, float& start, float& length, bool& stretch) const override {
    Keyframe<T>* kf = At(i);
    if (!kf) return false;
    start = kf->m_key;
    length = kf->m_length;
    stretch = kf->m_stretch;
    return true;
  }
  CSequenceBaseClass* KeyframeAt(int32_t i) const override { return At(i); }
  int32_t ChannelKeys(int32_t i, CTrackKeyBase** out, int32_t max) const override {
    Keyframe<T>* kf = At(i);
    if (!kf || !kf->m_pChannels) return 0;
    int32_t n = 0;
    kf->ForEachKey([&](T key) {
      if (n < max) out[n] = key;
      ++n;
    });
    return n;
  }
  ZQObjectBase* const* KeyframeObjects() const override {
    return reinterpret_cast<ZQObjectBase* const*>(m_pKeyframes);
  }
  bool SetKeyframeObjects(ZQObjectBase* const* items, int32_t count) override {
    for (int32_t i = 0; i < count; ++i)
      if (!dynamic_cast<Keyframe<T>*>(items[i])) return false;
    if (count > m_capacity) {
      int32_t grown = 1;
      while (grown < count) grown *= 2;
      m_pKeyframes = static_cast<Keyframe<T>**>(
          MemRealloc(m_pKeyframes, sizeof(Keyframe<T>*) * static_cast<size_t>(grown), __FILE__, __LINE__));
      m_capacity = grown;
    }
    for (int32_t i = 0; i < count; ++i) {
      m_pKeyframes[i] = dynamic_cast<Keyframe<T>*>(items[i]);
      GC_WriteBarrier(this, items[i]);
    }
    m_count = count;
    return true;
  }
  Keyframe<T>* At(int32_t i) const { return i >= 0 && i < m_count ? m_pKeyframes[i] : nullptr; }

  // False (and the caller keeps `channels`) when a keyframe already sits at `key`.
  bool AddKeyframe(float key, float length, bool stretch, bool disabled, KeyframeChannelMap<T>* channels) {
    for (int32_t i = 0; i < m_count; ++i)
      if (m_pKeyframes[i]->m_key == key) return false;
    if (m_count + 1 > m_capacity) {
      int32_t grown = m_capacity ? m_capacity * 2 : 1;
      m_pKeyframes = static_cast<Keyframe<T>**>(
          MemRealloc(m_pKeyframes, sizeof(Keyframe<T>*) * static_cast<size_t>(grown), __FILE__, __LINE__));
      m_capacity = grown;
    }
    int32_t at = m_count;
    for (int32_t i = 0; i < m_count; ++i)
      if (m_pKeyframes[i]->m_key > key) {
        at = i;
        break;
      }
    for (int32_t i = m_count; i > at; --i) m_pKeyframes[i] = m_pKeyframes[i - 1];
    ++m_count;
    auto* kf = new Keyframe<T>();
    kf->m_key = key;
    kf->m_length = length;
    kf->m_stretch = stretch;
    kf->m_disabled = disabled;
    delete kf->m_pChannels;
    kf->m_pChannels = channels;
    kf->ForEachKey([&](T k) { GC_WriteBarrier(kf, k); });
    m_pKeyframes[at] = kf;
    GC_WriteBarrier(this, kf);
    kf->MarkChanged();
    MarkChanged();
    return true;
  }

  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override {
    if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
    for (int32_t i = 0; i < m_count; ++i)
      if (m_pKeyframes[i]) GC_MarkStackPush(m_pKeyframes[i], false);
    return true;
  }

  void Recompute() override {
    int32_t s0 = m_changeStamp;
    for (int32_t i = 0; i < m_count; ++i) {
      Keyframe<T>* kf = m_pKeyframes[i];
      if (kf && kf->Refresh(s0) && kf->m_changeStamp > m_changeStamp) m_changeStamp = kf->m_changeStamp;
    }
  }

  Keyframe<T>** m_pKeyframes = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
};
