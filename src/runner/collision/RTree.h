#pragma once
// A two-dimensional R-tree (Guttman, quadratic split) over float rectangles, holding one data
// value per entry. Nodes come from a pool of blocks and are reused through a free list, so
// inserts and removes do not allocate per node. Not thread-safe.
#include <limits>
#include <cstdint>
#include <memory>
#include <vector>

struct RTreeRect {
  float min[2];
  float max[2];
};

inline bool RTreeRect_Overlap(const RTreeRect& a, const RTreeRect& b) {
  return a.min[0] <= b.max[0] && b.min[0] <= a.max[0] && a.min[1] <= b.max[1] && b.min[1] <= a.max[1];
}

template <class Data, int MaxNodes = 6, int MinNodes = 2>
class RTree {
 public:
  static constexpr int kBlockNodes = 1024;
  // The unit sphere volume of two dimensions; the area arithmetic does not use it.
  const float m_unitSphereVolume = 3.14159265f;

  RTree() { m_root = AllocNode(0); }
  RTree(const RTree&) = delete;
  RTree& operator=(const RTree&) = delete;

  void Insert(const RTreeRect& rect, Data data) {
    Branch b{rect, nullptr, data};
    InsertRect(b, 0);
  }

  // Removes the entry holding `data` among those overlapping `rect`, retrying over the whole
  // tree when it is not there. False when the entry is not in the tree.
  bool Remove(const RTreeRect& rect, Data data) {
    if (RemoveRect(rect, data)) return true;
    constexpr float inf = std::numeric_limits<float>::infinity();
    const RTreeRect all{{-inf, -inf}, {inf, inf}};
    return RemoveRect(all, data);
  }

  // Every entry whose rectangle overlaps `rect` (touching counts); `visit(data)` returns false
  // to stop. Returns the number of hits.
  template <class Visit>
  int32_t Search(const RTreeRect& rect, Visit&& visit) const {
    int32_t hits = 0;
    bool go = true;
    auto overlaps = [&](const RTreeRect& r) { return RTreeRect_Overlap(r, rect); };
    SearchIf(overlaps, visit, m_root, hits, go);
    return hits;
  }
  // The same with any rectangle test: nodes and entries are entered when `accept(rect)`.
  template <class Accept, class Visit>
  int32_t SearchWhere(Accept&& accept, Visit&& visit) const {
    int32_t hits = 0;
    bool go = true;
    SearchIf(accept, visit, m_root, hits, go);
    return hits;
  }

  int32_t RootLevel() const { return m_root->level; }
  int32_t Count() const { return CountIn(m_root); }

 private:
  struct Node;
  struct Branch {
    RTreeRect rect;
    Node* child;
    Data data;
  };
  struct Node {
    int32_t count;
    int32_t level;  // 0 = leaf
    Branch branch[MaxNodes];
  };

  Node* AllocNode(int32_t level) {
    if (m_free.empty()) {
      m_blocks.emplace_back(new Node[kBlockNodes]);
      Node* block = m_blocks.back().get();
      for (int i = kBlockNodes - 1; i >= 0; --i) m_free.push_back(block + i);
    }
    Node* n = m_free.back();
    m_free.pop_back();
    n->count = 0;
    n->level = level;
    return n;
  }
  void FreeNode(Node* n) { m_free.push_back(n); }

  static float Area(const RTreeRect& r) { return (r.max[0] - r.min[0]) * (r.max[1] - r.min[1]); }
  static RTreeRect Combine(const RTreeRect& a, const RTreeRect& b) {
    RTreeRect r;
    for (int d = 0; d < 2; ++d) {
      r.min[d] = a.min[d] < b.min[d] ? a.min[d] : b.min[d];
      r.max[d] = a.max[d] > b.max[d] ? a.max[d] : b.max[d];
    }
    return r;
  }
  static RTreeRect Cover(const Node* n) {
    RTreeRect r = n->branch[0].rect;
    for (int i = 1; i < n->count; ++i) r = Combine(r, n->branch[i].rect);
    return r;
  }

  static int PickBranch(const RTreeRect& rect, const Node* n) {
    int best = 0;
    float bestGrowth = 0, bestArea = 0;
    for (int i = 0; i < n->count; ++i) {
      const float area = Area(n->branch[i].rect);
      const float growth = Area(Combine(rect, n->branch[i].rect)) - area;
      if (i == 0 || growth < bestGrowth || (growth == bestGrowth && area < bestArea)) {
        best = i;
        bestGrowth = growth;
        bestArea = area;
      }
    }
    return best;
  }

  // Adds a branch to a node; a full node splits into itself and *split. True on a split.
  bool AddBranch(const Branch& b, Node* n, Node** split) {
    if (n->count < MaxNodes) {
      n->branch[n->count++] = b;
      return false;
    }
    SplitNode(n, b, split);
    return true;
  }

  void SplitNode(Node* n, const Branch& extra, Node** split) {
    constexpr int total = MaxNodes + 1;
    Branch all[total];
    for (int i = 0; i < MaxNodes; ++i) all[i] = n->branch[i];
    all[MaxNodes] = extra;
    int group[total];
    for (int& g : group) g = -1;
    // Seeds: the pair wasting the most area.
    int s0 = 0, s1 = 1;
    float worst = 0;
    bool first = true;
    for (int a = 0; a < total - 1; ++a)
      for (int b = a + 1; b < total; ++b) {
        const float waste = Area(Combine(all[a].rect, all[b].rect)) - Area(all[a].rect) - Area(all[b].rect);
        if (first || waste > worst) {
          worst = waste, s0 = a, s1 = b, first = false;
        }
      }
    RTreeRect cover[2] = {all[s0].rect, all[s1].rect};
    int count[2] = {1, 1};
    group[s0] = 0, group[s1] = 1;
    int left = total - 2;
    while (left > 0 && count[0] < total - MinNodes && count[1] < total - MinNodes) {
      int chosen = -1, chosenGroup = 0;
      float bestDiff = -1;
      for (int i = 0; i < total; ++i) {
        if (group[i] >= 0) continue;
        const float g0 = Area(Combine(all[i].rect, cover[0])) - Area(cover[0]);
        const float g1 = Area(Combine(all[i].rect, cover[1])) - Area(cover[1]);
        float diff = g1 - g0;
        const int pref = diff >= 0 ? 0 : 1;
        if (diff < 0) diff = -diff;
        if (diff > bestDiff || (diff == bestDiff && count[pref] < count[chosenGroup])) {
          bestDiff = diff, chosen = i, chosenGroup = pref;
        }
      }
      group[chosen] = chosenGroup;
      cover[chosenGroup] = Combine(cover[chosenGroup], all[chosen].rect);
      ++count[chosenGroup];
      --left;
    }
    if (left > 0) {
      const int rest = count[0] >= total - MinNodes ? 1 : 0;
      for (int i = 0; i < total; ++i)
        if (group[i] < 0) group[i] = rest;
    }
    Node* other = AllocNode(n->level);
    n->count = 0;
    for (int i = 0; i < total; ++i) {
      Node* target = group[i] == 0 ? n : other;
      target->branch[target->count++] = all[i];
    }
    *split = other;
  }

  // Inserts below n at `level`; true when n split (the new half in *split).
  bool InsertRec(const Branch& b, Node* n, Node** split, int32_t level) {
    if (n->level > level) {
      const int i = PickBranch(b.rect, n);
      Node* other = nullptr;
      if (!InsertRec(b, n->branch[i].child, &other, level)) {
        n->branch[i].rect = Combine(b.rect, n->branch[i].rect);
        return false;
      }
      n->branch[i].rect = Cover(n->branch[i].child);
      Branch nb{Cover(other), other, Data{}};
      return AddBranch(nb, n, split);
    }
    return AddBranch(b, n, split);
  }

  void InsertRect(const Branch& b, int32_t level) {
    Node* split = nullptr;
    if (!InsertRec(b, m_root, &split, level)) return;
    Node* root = AllocNode(m_root->level + 1);
    root->branch[0] = Branch{Cover(m_root), m_root, Data{}};
    root->branch[1] = Branch{Cover(split), split, Data{}};
    root->count = 2;
    m_root = root;
  }

  static void Disconnect(Node* n, int i) {
    n->branch[i] = n->branch[n->count - 1];
    --n->count;
  }

  // True when found and removed; underfull nodes go to `orphans`.
  bool RemoveRec(const RTreeRect& rect, Data data, Node* n, std::vector<Node*>& orphans) {
    if (n->level > 0) {
      for (int i = 0; i < n->count; ++i) {
        if (!RTreeRect_Overlap(rect, n->branch[i].rect)) continue;
        Node* child = n->branch[i].child;
        if (!RemoveRec(rect, data, child, orphans)) continue;
        if (child->count >= MinNodes) {
          n->branch[i].rect = Cover(child);
        } else {
          orphans.push_back(child);
          Disconnect(n, i);
        }
        return true;
      }
      return false;
    }
    for (int i = 0; i < n->count; ++i)
      if (n->branch[i].data == data) {
        Disconnect(n, i);
        return true;
      }
    return false;
  }

  bool RemoveRect(const RTreeRect& rect, Data data) {
    std::vector<Node*> orphans;
    if (!RemoveRec(rect, data, m_root, orphans)) return false;
    for (Node* o : orphans) {
      for (int i = 0; i < o->count; ++i) InsertRect(o->branch[i], o->level);
      FreeNode(o);
    }
    while (m_root->count == 1 && m_root->level > 0) {
      Node* child = m_root->branch[0].child;
      FreeNode(m_root);
      m_root = child;
    }
    return true;
  }

  template <class Accept, class Visit>
  static void SearchIf(Accept& accept, Visit& visit, const Node* n, int32_t& hits, bool& go) {
    for (int i = 0; i < n->count && go; ++i) {
      if (!accept(n->branch[i].rect)) continue;
      if (n->level > 0) {
        SearchIf(accept, visit, n->branch[i].child, hits, go);
      } else {
        ++hits;
        if (!visit(n->branch[i].data)) go = false;
      }
    }
  }

  static int32_t CountIn(const Node* n) {
    if (n->level == 0) return n->count;
    int32_t c = 0;
    for (int i = 0; i < n->count; ++i) c += CountIn(n->branch[i].child);
    return c;
  }

  Node* m_root;
  std::vector<std::unique_ptr<Node[]>> m_blocks;
  std::vector<Node*> m_free;
};
