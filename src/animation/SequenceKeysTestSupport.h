#pragma once
// Test fixtures: keyframes of one key (channel 0) added to a track's own store.
#include <gtest/gtest.h>

#include "animation/Sequence.h"

template <class TrackClass, class Fill>
void SequenceTest_AddKeySpan(TrackClass* track, float at, float length, bool stretch, Fill fill) {
  using Key = typename TrackClass::KeyType;
  auto* map = new KeyframeChannelMap<Key*>(1);
  auto* key = new Key();
  key->m_channel = 0;
  fill(key);
  map->Insert(0, key);
  ASSERT_TRUE(track->m_pStore->AddKeyframe(at, length, stretch, false, map));
}

template <class TrackClass, class Fill>
void SequenceTest_AddKey(TrackClass* track, float at, Fill fill) {
  SequenceTest_AddKeySpan(track, at, 1, false, fill);
}
