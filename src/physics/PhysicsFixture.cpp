/*
 * Keeps fixture definitions by id and turns them into Box2D shapes ready for binding. A shape
 * setter replaces the previous shape, AddPoint collects vertices for polygons and chains, and
 * Finalize checks the result and builds those shapes from the collected points. BoundShapes then
 * hands out separate copies, so the definition can be bound again. Finalize has to come before
 * BoundShapes, because until then a point-built polygon or chain holds no vertices. One table owns
 * the definitions, and callers refer to them by id.
 */
#include "physics/PhysicsFixture.h"

#include "physics/Box2D.h"

#include <cmath>
#include <unordered_map>

#include "physics/PhysicsBuiltins.h"
#include "physics/PhysicsWorld.h"
#include "physics/PhysicsShapeChecks.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// Raised before use, so the first id is 1. Deleting does not wind it back, so a stale id finds
// nothing instead of a newer definition.
int32_t g_lastFixtureId = 0;

// Ids to definitions; the definitions are owned here.
struct FixtureTable {
  std::unordered_map<int32_t, CPhysicsFixture*> byId;
  // Members outlive the destructor's body, so DeleteAll can still reach byId through Table().
  ~FixtureTable() { CPhysicsFixture::DeleteAll(); }
};
FixtureTable& Table() {
  static FixtureTable table;
  return table;
}

constexpr int32_t kPolygonPoints = b2_maxPolygonVertices;

}  // namespace

// Category 1 with a full mask accepts every category, and group 0 leaves the decision to those
// bits.
CPhysicsFixture::CPhysicsFixture() {
  m_def.friction = 0.2f;
  m_def.restitution = 0.0f;
  m_def.density = 0.0f;
  m_def.isSensor = false;
  m_def.filter.categoryBits = 1;
  m_def.filter.maskBits = 0xFFFF;
  m_def.filter.groupIndex = 0;
}

CPhysicsFixture::~CPhysicsFixture() { ClearShape(); }

// The table keeps ownership: the returned pointer is valid only until Delete or DeleteAll, and
// callers must not delete it.
CPhysicsFixture* CPhysicsFixture::Create() {
  auto* f = new CPhysicsFixture();
  f->m_id = ++g_lastFixtureId;
  Table().byId[f->m_id] = f;
  return f;
}

CPhysicsFixture* CPhysicsFixture::Find(int32_t id) {
  auto& map = Table().byId;
  auto it = map.find(id);
  return it == map.end() ? nullptr : it->second;
}

bool CPhysicsFixture::Delete(int32_t id) {
  auto& map = Table().byId;
  auto it = map.find(id);
  if (it == map.end()) return false;
  delete it->second;
  map.erase(it);
  return true;
}

void CPhysicsFixture::DeleteAll() {
  auto& map = Table().byId;
  for (auto& [id, f] : map) delete f;
  map.clear();
}

// Resets both pointers, since m_def.shape would otherwise dangle. Friction, density, filter and
// the other settings survive a change of shape. m_closed is left alone: Finalize reads it only for
// chains, and SetChainShape sets it each time.
void CPhysicsFixture::ClearShape() {
  delete m_shape;
  m_shape = nullptr;
  m_def.shape = nullptr;
  m_points.clear();
  m_points.shrink_to_fit();
  m_capacity = 0;
  m_box = false;
}

// The cast needs PhysicsShapeKind to number its shapes as b2Shape::Type does.
PhysicsShapeKind CPhysicsFixture::Kind() const {
  if (!m_shape) return kPhysicsShapeNone;
  return PhysicsShapeKind(m_shape->GetType());
}

// The radius is stored unchecked; Finalize refuses a bad one.
void CPhysicsFixture::SetCircleShape(float radius) {
  ClearShape();
  auto* c = new b2CircleShape();
  c->m_p.SetZero();
  c->m_radius = radius;
  Own(c);
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
  ClearShape();
  auto* p = new b2PolygonShape();
  // Checked first because SetAsBox gets no later check: Finalize passes a polygon marked m_box
  // straight through. Without the mark and without points it reports too few vertices.
  if (PhysicsShape_BoxIsValid(halfWidth, halfHeight)) {
    p->SetAsBox(halfWidth, halfHeight);
    m_box = true;
  }
  // An empty polygon otherwise: the binding refuses it with its own message.
  Own(p);
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  ClearShape();
  auto* e = new b2EdgeShape();
  e->SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
  Own(e);
  m_capacity = 2;
  // Kept beside the shape because Finalize compares the end points from here.
  m_points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
}

void CPhysicsFixture::SetPolygonShape() {
  ClearShape();
  Own(new b2PolygonShape());
  m_capacity = kPolygonPoints;
  m_points.reserve(size_t(m_capacity));
}

void CPhysicsFixture::SetChainShape(bool closed) {
  ClearShape();
  Own(new b2ChainShape());
  m_closed = closed;
  m_capacity = 8;
  m_points.reserve(size_t(m_capacity));
}

bool CPhysicsFixture::AddPoint(float x, float y) {
  switch (Kind()) {
    case kPhysicsShapeNone:
      ReportRuntimeErrorText("physics_fixture_add_point called without shape having been set");
      return false;
    case kPhysicsShapePolygon: {
      if (m_box) return false;  // a box keeps its own corners
      // A point beyond Box2D's vertex limit is refused without a message.
      if (int32_t(m_points.size()) >= kPolygonPoints) return false;
      m_points.emplace_back(x, y);
      const size_t n = m_points.size();
      if (n < 3) return true;
      // Tests every edge against every other vertex by cross product, so a bad order shows as soon
      // as three points exist. (0,0), (4,0), (0,4) gives 4*4 = 16 for the first edge and passes;
      // (0,0), (0,4), (4,0) gives -16 and is refused. With y pointing down, positive means
      // clockwise on screen. Points in a line give 0 and pass here; Finalize judges the area.
      for (size_t i = 0; i < n; ++i) {
        const b2Vec2& pi = m_points[i];
        const b2Vec2 e = m_points[(i + 1) % n] - pi;
        for (size_t j = 0; j < n; ++j) {
          if (j == i || j == (i + 1) % n) continue;
          const b2Vec2& pj = m_points[j];
          if (e.x * (pj.y - pi.y) - e.y * (pj.x - pi.x) <= -0.00001f) {
            ReportRuntimeError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
            return false;
          }
        }
      }
      return true;
    }
    case kPhysicsShapeChain:
      // Grows by half when full: 8, 12, 18, 27. The starting 8 matters, as a capacity of 0 or 1
      // would never grow by this rule.
      if (int32_t(m_points.size()) >= m_capacity) {
        m_capacity = m_capacity * 3 / 2;
        m_points.reserve(size_t(m_capacity));
      }
      m_points.emplace_back(x, y);
      return true;
    default:
      return false;
  }
}

// Returns false after reporting the reason, naming the object. Checks come before the Box2D calls,
// whose assertions would end the process. With no shape it returns true, and BoundShapes then
// gives an empty list.
bool CPhysicsFixture::Finalize(const char* objectName) {
  const char* name = objectName ? objectName : "<undefined>";
  switch (Kind()) {
    case kPhysicsShapePolygon: {
      if (m_box) return true;
      if (m_points.size() < 3) {
        ReportRuntimeError("Too few vertices in polygon shape fixture for %s", name);
        return false;
      }
      b2Vec2 hull[b2_maxPolygonVertices];
      const int32_t n = PhysicsShape_PolygonIsValid(m_points.data(), int32_t(m_points.size()))
                            ? PhysicsShape_Hull(m_points.data(), int32_t(m_points.size()), hull)
                            : 0;
      if (n < 3) {
        ReportRuntimeError("The polygon shape for %s has no area", name);
        return false;
      }
      static_cast<b2PolygonShape*>(m_shape)->Set(hull, n);
      return true;
    }
    case kPhysicsShapeChain: {
      if (!PhysicsShape_ChainIsValid(m_points.data(), int32_t(m_points.size()), m_closed)) {
        ReportRuntimeError("Too few or repeated vertices in chain shape fixture for %s", name);
        return false;
      }
      auto* chain = static_cast<b2ChainShape*>(m_shape);
      chain->Clear();  // a definition bound again makes its chain afresh
      // For an open chain of (0,0) and (1,0) the ghosts are (-1,0) and (2,0), each end point
      // mirrored past its neighbour. Reading m_points[1] relies on the check above having refused
      // shorter chains.
      if (m_closed)
        chain->CreateLoop(m_points.data(), int32_t(m_points.size()));
      else  // ghost vertices extend the end segments
        chain->CreateChain(m_points.data(), int32_t(m_points.size()), 2.0f * m_points[0] - m_points[1],
                           2.0f * m_points.back() - m_points[m_points.size() - 2]);
      return true;
    }
    case kPhysicsShapeCircle:
      if (!PhysicsShape_RadiusIsValid(m_shape->m_radius)) {
        ReportRuntimeError("The circle shape for %s needs a positive radius", name);
        return false;
      }
      return true;
    case kPhysicsShapeEdge:
      if (!PhysicsShape_EdgeIsValid(m_points[0], m_points[1])) {
        ReportRuntimeError("The edge shape for %s needs two distinct end points", name);
        return false;
      }
      return true;
    default:
      return true;
  }
}

namespace {

// A polygon's centroid and a chain's ghost vertices must move with the corners; normals stay,
// since shifting does not turn them.
void MoveShape(b2Shape& shape, const b2Vec2& d) {
  switch (shape.GetType()) {
    case b2Shape::e_circle: static_cast<b2CircleShape&>(shape).m_p += d; break;
    case b2Shape::e_edge: {
      auto& e = static_cast<b2EdgeShape&>(shape);
      e.m_vertex1 += d;
      e.m_vertex2 += d;
      break;
    }
    case b2Shape::e_polygon: {
      auto& p = static_cast<b2PolygonShape&>(shape);
      for (int32_t i = 0; i < p.m_count; ++i) p.m_vertices[i] += d;
      p.m_centroid += d;
      break;
    }
    case b2Shape::e_chain: {
      auto& c = static_cast<b2ChainShape&>(shape);
      for (int32_t i = 0; i < c.m_count; ++i) c.m_vertices[i] += d;
      c.m_prevVertex += d;
      c.m_nextVertex += d;
      break;
    }
    default: break;
  }
}

}  // namespace

// Moves the stored shape itself, so repeated calls add up. Call it after Finalize, which rebuilds
// point-built polygons and chains from m_points and so drops an earlier offset; circles, edges and
// boxes keep theirs.
void CPhysicsFixture::OffsetShape(float dx, float dy) {
  if (m_shape && (dx != 0.0f || dy != 0.0f)) MoveShape(*m_shape, b2Vec2(dx, dy));
}

// The caller owns the copies, and the offset moves only them.
std::vector<std::unique_ptr<b2Shape>> CPhysicsFixture::BoundShapes(float dx, float dy) const {
  std::vector<std::unique_ptr<b2Shape>> shapes;
  const b2Vec2 d(dx, dy);
  switch (Kind()) {
    case kPhysicsShapeCircle:
      shapes.push_back(std::make_unique<b2CircleShape>(*static_cast<b2CircleShape*>(m_shape)));
      break;
    case kPhysicsShapeEdge:
      shapes.push_back(std::make_unique<b2EdgeShape>(*static_cast<b2EdgeShape*>(m_shape)));
      break;
    case kPhysicsShapePolygon:
      shapes.push_back(std::make_unique<b2PolygonShape>(*static_cast<b2PolygonShape*>(m_shape)));
      break;
    case kPhysicsShapeChain: {
      const auto* chain = static_cast<const b2ChainShape*>(m_shape);
      // Box2D chains collide from one side, so each segment becomes a two-sided edge. CreateLoop
      // repeats the first vertex at the end, so four points give four edges when closed and three
      // when open.
      for (int32_t i = 0; i + 1 < chain->m_count; ++i) {
        auto edge = std::make_unique<b2EdgeShape>();
        edge->SetTwoSided(chain->m_vertices[i], chain->m_vertices[i + 1]);
        shapes.push_back(std::move(edge));
      }
      break;
    }
    default: break;
  }
  if (dx != 0.0f || dy != 0.0f)
    for (auto& s : shapes) MoveShape(*s, d);
  return shapes;
}
