// The collision tree against a brute-force scan, and the frame's collision events with the
// solid response.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "runner/collision/CollisionWorldTestSupport.h"
#include "runner/collision/RTree.h"

namespace CollisionTree_test {

using coltest::AddSprite;
using objtest::Log;
using Lines = std::vector<std::string>;

namespace {

RTreeRect Rect(float l, float t, float r, float b) { return RTreeRect{{l, t}, {r, b}}; }

// The fixed seed makes a failure repeatable. About two steps in three insert, so the tree keeps
// growing while entries are also taken out.
TEST(RTree, RandomInsertsAndRemovesMatchABruteForceScan) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(0, 1000), size(0, 60);
  RTree<int> tree;
  std::vector<std::pair<int, RTreeRect>> live;
  int next = 0;
  for (int step = 0; step < 20000; ++step) {
    if (live.empty() || rng() % 3 != 0) {
      const float x = pos(rng), y = pos(rng);
      const RTreeRect r = Rect(x, y, x + size(rng), y + size(rng));
      tree.Insert(r, next);
      live.emplace_back(next++, r);
    } else {
      const size_t k = rng() % live.size();
      // Every few removals give a stale rectangle: the whole-tree retry must find it.
      const RTreeRect search = rng() % 5 == 0 ? Rect(-5, -5, -4, -4) : live[k].second;
      ASSERT_TRUE(tree.Remove(search, live[k].first));
      // The order of live does not matter, so the last element fills the gap.
      live[k] = live.back();
      live.pop_back();
    }
    if (step % 50 != 0) continue;
    const float x = pos(rng), y = pos(rng);
    const RTreeRect q = Rect(x, y, x + size(rng) * 4, y + size(rng) * 4);
    std::set<int> want, got;
    for (const auto& [id, r] : live)
      if (RTreeRect_Overlap(r, q)) want.insert(id);
    // The set drops duplicates, so the hit count is compared as well: an entry reported twice
    // would pass the first check and fail the second.
    const int32_t hits = tree.Search(q, [&](int id) {
      got.insert(id);
      return true;
    });
    ASSERT_EQ(got, want) << "step " << step;
    ASSERT_EQ(hits, int32_t(want.size()));
    ASSERT_EQ(tree.Count(), int32_t(live.size()));
  }
  // An id that was not inserted gives false, even after the whole tree has been tried.
  EXPECT_FALSE(tree.Remove(Rect(0, 0, 1, 1), -1));
}

struct Instances : ::testing::Test, coltest::World {};

TEST_F(Instances, TreeFollowsMovesScalesAndRemovals) {
  Obj(0, "wall", AddSprite(16, 16), true);
  Obj(1, "ghost", AddSprite(8, 8));  // not solid, no events: never in the tree
  Load();
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(0, 800);
  std::vector<CInstance*> live;
  // One in five is a ghost, which makes 40 ghosts and 160 walls; the ghosts show that non-members
  // stay out.
  for (int k = 0; k < 200; ++k) live.push_back(Make(k % 5 == 0 ? 1 : 0, pos(rng), pos(rng)));
  for (int step = 0; step < 4000; ++step) {
    CInstance* i = live[rng() % live.size()];
    switch (rng() % 6) {
      case 0: case 1: case 2: i->SetPosition(pos(rng), pos(rng)); break;
      // Scales run from -2 to 2, so boxes get flipped and, at 0, collapse.
      case 3: i->SetImageXscale(float(int(rng() % 5)) - 2); break;
      case 4: {  // gone for good
        live.erase(std::find(live.begin(), live.end(), i));
        // Marked destroyed before it is unlinked. A new instance takes its place, which keeps the
        // population at 200.
        i->m_instFlags |= kInstDestroyed;
        i->Unlink();
        live.push_back(Make(rng() % 2, pos(rng), pos(rng)));
        break;
      }
      default: i->SetImageAngle(float(rng() % 360)); break;
    }
    if (step % 20 != 0) continue;
    // Moves only queue their boxes, so the tree is brought up to date before it is compared.
    RTree_ProcessDirtyBoxes();
    const float x = pos(rng), y = pos(rng), w = pos(rng) / 4;
    std::set<CInstance*> want, got;
    int32_t members = 0;
    for (CInstance* c : live) {
      if (!RTree_IsMember(c)) continue;
      ++members;
      // The expected result uses freshly computed boxes, not the ones the tree was given, so a
      // missed update shows up as a difference.
      c->ComputeBoundingBox();
      // Left and right are put in order because a negative x scale swaps them; the y scale is not
      // changed in this test.
      if (RTreeRect_Overlap(Rect(std::min(c->m_bboxLeft, c->m_bboxRight), c->m_bboxTop,
                                 std::max(c->m_bboxLeft, c->m_bboxRight), c->m_bboxBottom),
                            Rect(x, y, x + w, y + w)))
        want.insert(c);
    }
    RTree_Search(x, y, x + w, y + w,
                 [](CInstance* hit, void* out) {
                   // The visitor is a plain function pointer and cannot capture, so the set
                   // travels through the context argument.
                   static_cast<std::set<CInstance*>*>(out)->insert(hit);
                   return true;
                 },
                 &got);
    ASSERT_EQ(got, want) << "step " << step;
    // Catches leftovers that the query area happens to miss: the entries must equal the members
    // exactly.
    ASSERT_EQ(RTree_EntryCount(), members);
  }
}

// ---------------------------------------------------------------- collision events

void ev_hit(CInstance* self, CInstance* other) {
  Log().push_back("hit:" + std::to_string(self->m_id) + ">" + std::to_string(other->m_id));
}
void ev_stop(CInstance* self, CInstance* other) {
  Log().push_back("stop:" + std::to_string(self->m_id) + ">" + std::to_string(other->m_id));
  // Run between the move back and the second move, so the second one goes nowhere.
  self->SetHspeed(0);
}

struct Events : ::testing::Test, coltest::World {
  // 0 hits 1; 1 hits 0 back; 2 stops at the solid 3; 4 is solid but has no events.
  Events() {
    // Handlers are registered before Prepare, and objects and their events are complete before
    // Load; the tests then only make instances.
    Event("ev_hit", ev_hit);
    Event("ev_stop", ev_stop);
    EXPECT_TRUE(Prepare());
    const int32_t box = AddSprite(16, 16);
    Obj(0, "a", box);
    Obj(1, "b", box);
    Obj(2, "mover", box);
    Obj(3, "wall", box, true);
    Obj(4, "block", box, true);
    Obj(5, "plain", box);
    On(0, EVENT_COLLISION, 1, "ev_hit");
    On(1, EVENT_COLLISION, 0, "ev_hit");
    On(2, EVENT_COLLISION, 3, "ev_stop");
    Load();
  }
  // A frame's motion: previous positions, then the speeds.
  static void Move(CInstance* i) {
    // The previous position has to be taken before SetPosition overwrites it, as the solid
    // response returns to it.
    i->m_xprevious = i->m_x, i->m_yprevious = i->m_y;
    i->SetPosition(i->m_x + i->m_hspeed, i->m_y + i->m_vspeed);
  }
  // The frame's events, sorted: the order of pairs follows the candidate list.
  Lines Take() {
    Lines l = Log();
    Log().clear();
    std::sort(l.begin(), l.end());
    return l;
  }
};

// The boxes are 16 wide, so those at 0 and 8 overlap by 8. Both objects have an event for the
// other, which gives two lines for one contact.
TEST_F(Events, EachPairFiresOncePerFrameWhileInContact) {
  CInstance* a = Make(0, 0, 0);
  CInstance* b = Make(1, 8, 8);
  CInstance* far = Make(1, 200, 200);
  const std::string ia = std::to_string(a->m_id), ib = std::to_string(b->m_id);
  const Lines both{"hit:" + ia + ">" + ib, "hit:" + ib + ">" + ia};
  HandleCollision();
  EXPECT_EQ(Take(), both);
  for (int frame = 0; frame < 3; ++frame) {  // nothing moves: contact keeps being checked
    HandleCollision();
    EXPECT_EQ(Take(), both) << frame;
  }
  // The box now starts at 16, exactly where the other ends, and without the compatibility option a
  // shared edge is no collision.
  b->SetPosition(16, 0);  // touching only
  HandleCollision();
  EXPECT_EQ(Take(), Lines{});
  // It now overlaps both others, but two instances of object 1 have no event for each other, so
  // just the contact with a gives its two lines.
  far->SetPosition(4, 4);
  HandleCollision();
  EXPECT_EQ(Take().size(), 2u);
}

TEST_F(Events, SolidResponseMovesBackAndAgainBySpeed) {
  CInstance* mover = Make(2, 0, 0);
  CInstance* wall = Make(3, 30, 0);
  // From 0 to 20, the mover covers 20 to 36 and runs into the wall at 30.
  mover->SetHspeed(20);
  Move(mover);
  HandleCollision();
  // One line, as the wall has no event for the mover.
  EXPECT_EQ(Take().size(), 1u);
  EXPECT_EQ(mover->m_x, 0);  // the event stopped it: back, then moved by zero
  EXPECT_EQ(wall->m_x, 30);

  // Without stopping: moved back, moved again by its speed, still colliding, back once more.
  mover->SetHspeed(20);
  // The events stay in place without code, so the pair is still found and gets the solid response,
  // but nothing stops the mover. Its x goes 0, 20, 0, 20 and back to 0.
  mover->m_pObject->m_events.ForEach([](auto& e) { e.value->m_pCode = nullptr; });
  Move(mover);
  HandleCollision();
  EXPECT_EQ(mover->m_x, 0);
  EXPECT_EQ(mover->m_hspeed, 20);
}

TEST_F(Events, ASolidInstanceWithoutEventsIsInTheTreeButNoCandidate) {
  CInstance* block = Make(4, 0, 0);
  CInstance* plain = Make(5, 100, 0);
  HandleCollision();
  // Solidity alone is enough for the tree, so others can find the block. It does not start
  // searches of its own, because its object has no collision event.
  EXPECT_TRUE(block->m_instFlags & kInstInCollisionTree);
  EXPECT_EQ(block->m_candidateLink.list, nullptr);
  EXPECT_FALSE(plain->m_instFlags & kInstInCollisionTree);
  // A freed instance leaves the tree and the lists.
  CInstance* a = Make(0, 0, 0);
  EXPECT_NE(a->m_candidateLink.list, nullptr);
  // Counted while the new instance still waits in the dirty list, hence one more after the boxes
  // are processed.
  const int32_t before = RTree_EntryCount();
  RTree_ProcessDirtyBoxes();
  EXPECT_EQ(RTree_EntryCount(), before + 1);
  // Unlinking has to clear the tree entry and both links at once, with no pass in between.
  a->Unlink();
  EXPECT_EQ(RTree_EntryCount(), before);
  EXPECT_EQ(a->m_candidateLink.list, nullptr);
  EXPECT_EQ(a->m_dirtyLink.list, nullptr);
}

}  // namespace

namespace {

struct Managed : ::testing::Test, coltest::World {
  Managed() {
    Event("ev_hit", ev_hit);
    EXPECT_TRUE(Prepare());
    const int32_t box = AddSprite(16, 16);
    Obj(0, "a", box).managed = true;
    Obj(1, "b", box);
    On(0, EVENT_COLLISION, 1, "ev_hit");
    Load();
  }
  // The exclusion is global state and would otherwise carry over into tests that run later.
  ~Managed() { RTree_SetManagedExcluded(false); }
};

TEST_F(Managed, RollbackPairsComeFromThePairTableNotTheTree) {
  CInstance* a = Make(0, 0, 0);
  CInstance* b = Make(1, 8, 0);
  // Switched on after the instances exist, so the rebuild must leave out one that was already
  // eligible.
  RTree_SetManagedExcluded(true);
  RTree_ProcessDirtyBoxes();
  EXPECT_FALSE(a->m_instFlags & kInstInCollisionTree);
  Log().clear();
  HandleCollision();
  // Exactly one line shows that the pair came from the table and was not also found through the
  // tree.
  EXPECT_EQ(Log(), Lines{"hit:" + std::to_string(a->m_id) + ">" + std::to_string(b->m_id)});
  // At 40 the box is clear of 0 to 16. The pair stays in the table, so the box test has to reject
  // it.
  b->SetPosition(40, 0);
  Log().clear();
  HandleCollision();
  EXPECT_TRUE(Log().empty());
}

}  // namespace

namespace {

TEST_F(Instances, BoxesWithNaNOrInfinityLeaveNoStaleEntries) {
  Obj(0, "wall", AddSprite(16, 16), true);
  Load();
  CInstance* a = Make(0, 10, 10);
  CInstance* b = Make(0, 40, 10);
  RTree_ProcessDirtyBoxes();
  a->SetPosition(std::nanf(""), 10);
  b->SetPosition(std::numeric_limits<float>::infinity(), 10);
  RTree_ProcessDirtyBoxes();
  EXPECT_FALSE(a->m_instFlags & kInstInCollisionTree);  // found by nothing, kept out
  // The entry left is b: infinity still compares in order, so unlike NaN it is allowed in.
  EXPECT_EQ(RTree_EntryCount(), 1);
  CInstance* c = Make(0, 12, 12);
  RTree_ProcessDirtyBoxes();
  // Finds c alone. The one at infinity is outside the query, and its presence must not disturb the
  // search.
  EXPECT_EQ(RTree_Search(0, 0, 30, 30, [](CInstance*, void*) { return true; }, nullptr), 1);
  b->m_bboxLeft = b->m_bboxRight = 500;  // not where the box says: the whole-tree retry finds it
  b->Unlink();
  a->Unlink();
  c->Unlink();
  EXPECT_EQ(RTree_EntryCount(), 0);
}

TEST_F(Instances, MassRemovalRebuildsTheTreeWithTheSurvivors) {
  Obj(0, "wall", AddSprite(16, 16), true);
  Load();
  std::vector<CInstance*> made;
  // Steps of 3 with boxes 16 wide make neighbours overlap heavily, so removals cannot rely on
  // rectangles being distinct.
  for (int k = 0; k < 300; ++k) made.push_back(Make(0, float(k * 3), 0));
  RTree_ProcessDirtyBoxes();
  EXPECT_EQ(RTree_EntryCount(), 300);
  for (int k = 0; k < 260; ++k) made[size_t(k)]->m_instFlags |= kInstDestroyed;
  Room().RemoveDestroyedInstances();
  EXPECT_EQ(RTree_EntryCount(), 40);
  // The last box starts at 299 * 3 = 897, so the query covers all survivors. The count alone could
  // be right while some entries could no longer be reached.
  int32_t found = RTree_Search(-100, -100, 2000, 100, [](CInstance*, void*) { return true; }, nullptr);
  EXPECT_EQ(found, 40);
}

}  // namespace

}  // namespace CollisionTree_test
