/*
 * Builds triangle meshes on the CPU: a builder appends vertices and indices to a mesh, and a
 * factory uses it to make one mesh per basic shape. The shape methods compute corners and normals
 * in local space and pass them through Emit, which applies the builder's current rotation, origin,
 * colour, paint, glow and bits. Those settings affect only vertices emitted later, so they must be
 * set before the shape is added. Triangles run counter-clockwise seen from outside, and vertices
 * are duplicated wherever normals or texture coordinates differ.
 */
#include "desktop/mesh.h"

#include <cmath>

namespace bl::desktop {

Bounds MeshData::bounds() const {
  Bounds b;
  for (const Vertex& v : vertices) b.Add({v.px, v.py, v.pz});
  return b;
}

// Indices from the other mesh are shifted past the vertices already here: with 24 present, its
// index 3 becomes 27. The other mesh must not be this one, since both vectors grow while it is
// read.
void MeshData::Append(const MeshData& other) {
  uint32_t base = static_cast<uint32_t>(vertices.size());
  vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
  for (uint32_t i : other.indices) indices.push_back(base + i);
}

MeshBuilder& MeshBuilder::Color(bl::Color c) {
  // Clamps, then rounds to the nearest byte by adding a half before the cast truncates: 0.5 gives
  // 127.5 + 0.5 = 128.
  auto q = [](float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255 + 0.5f); };
  color_[0] = q(c.r);
  color_[1] = q(c.g);
  color_[2] = q(c.b);
  color_[3] = q(c.a);
  return *this;
}

// Places a local point by rotating first and then moving by the origin; the normal is only
// rotated, since a direction has no position. The returned index counts from the start of the
// whole output mesh, so shapes can be added one after another.
uint32_t MeshBuilder::Emit(Vec3 p, Vec3 n, Vec2 uv) {
  Vec3 wp = origin_ + rotation_ * p;
  Vec3 wn = (rotation_ * n).Normalized();
  Vertex v{wp.x,
           wp.y,
           wp.z,
           wn.x,
           wn.y,
           wn.z,
           uv.x,
           uv.y,
           {color_[0], color_[1], color_[2], color_[3]},
           static_cast<uint8_t>(paint_),
           static_cast<uint8_t>(glow_),
           bits_,
           0};
  out_.vertices.push_back(v);
  return static_cast<uint32_t>(out_.vertices.size() - 1);
}

void MeshBuilder::Tri(uint32_t a, uint32_t b, uint32_t c) {
  out_.indices.push_back(a);
  out_.indices.push_back(b);
  out_.indices.push_back(c);
}

// Corners go counter-clockwise seen from the front, which makes the cross product point at the
// viewer. The flat normal comes from a, b and c alone, so d must lie in their plane and those
// three must not be in line. uvMin lands on a and uvMax on c.
void MeshBuilder::Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec2 uvMin, Vec2 uvMax) {
  Vec3 n = Cross(b - a, c - a).Normalized();
  uint32_t i0 = Emit(a, n, {uvMin.x, uvMin.y});
  uint32_t i1 = Emit(b, n, {uvMax.x, uvMin.y});
  uint32_t i2 = Emit(c, n, {uvMax.x, uvMax.y});
  uint32_t i3 = Emit(d, n, {uvMin.x, uvMax.y});
  Tri(i0, i1, i2);
  Tri(i0, i2, i3);
}

void MeshBuilder::Box(Vec3 c, Vec3 s, bool metricUv) {
  Vec3 h = s * 0.5f;
  float x0 = c.x - h.x, x1 = c.x + h.x, y0 = c.y - h.y, y1 = c.y + h.y, z0 = c.z - h.z,
        z1 = c.z + h.z;
  // With metric UVs a face spans its own size, so a texture keeps its scale: a 4 x 3 x 2 box gets
  // 2 x 3 on its +x face. Otherwise each face spans 0 to 1.
  auto uv = [&](float a, float b) { return metricUv ? Vec2{a, b} : Vec2{1, 1}; };
  // +x, -x, +y, -y, +z, -z; each seen from outside.
  Quad({x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {0, 0}, uv(s.z, s.y));
  Quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {0, 0}, uv(s.z, s.y));
  Quad({x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}, {0, 0}, uv(s.x, s.z));
  Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, {0, 0}, uv(s.x, s.z));
  Quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0}, uv(s.x, s.y));
  Quad({x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {0, 0}, uv(s.x, s.y));
}

// The top is drawn in by ix at both x ends and by iz at both z ends: width 2 with ix 0.25 leaves
// 1.5. Each inset must stay below half the size, or the top face collapses or turns over.
void MeshBuilder::TaperedBox(Vec3 c, Vec3 s, float ix, float iz) {
  Vec3 h = s * 0.5f;
  float x0 = c.x - h.x, x1 = c.x + h.x, y0 = c.y - h.y, y1 = c.y + h.y, z0 = c.z - h.z,
        z1 = c.z + h.z;
  float tx0 = x0 + ix, tx1 = x1 - ix, tz0 = z0 + iz, tz1 = z1 - iz;
  Quad({x1, y0, z1}, {x1, y0, z0}, {tx1, y1, tz0}, {tx1, y1, tz1});
  Quad({x0, y0, z0}, {x0, y0, z1}, {tx0, y1, tz1}, {tx0, y1, tz0});
  Quad({tx0, y1, tz1}, {tx1, y1, tz1}, {tx1, y1, tz0}, {tx0, y1, tz0});
  Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
  Quad({x0, y0, z1}, {x1, y0, z1}, {tx1, y1, tz1}, {tx0, y1, tz1});
  Quad({x1, y0, z0}, {x0, y0, z0}, {tx0, y1, tz0}, {tx1, y1, tz0});
}

namespace {
// Maps (a, b, along) to the frame axes for a cylinder along `axis`.
Vec3 AxisPoint(int axis, float a, float b, float along) {
  // For axes 0 and 2, (a, b, along) is a right-handed frame; for y it is left-handed, hence the
  // flip in Cylinder. Pass only 0, 1 or 2: other values are laid out as y but miss that flip.
  switch (axis) {
    case 0:
      return {along, a, b};
    case 2:
      return {a, b, along};
    default:
      return {a, along, b};
  }
}
}  // namespace

void MeshBuilder::Cylinder(Vec3 c, float r, float len, int axis, int seg, bool caps) {
  float h = len / 2;
  uint32_t first = static_cast<uint32_t>(out_.vertices.size());
  // Runs to seg inclusive: the last pair repeats the first position with u = 1, so the texture
  // does not run backwards across the seam. Even offsets are the -h end, odd ones the +h end.
  for (int i = 0; i <= seg; ++i) {
    float t = static_cast<float>(i) / seg, ang = t * 2 * kPi;
    float ca = std::cos(ang), sa = std::sin(ang);
    // Winding: for axis y the (a, b) = (x, z) pair runs clockwise seen from +y, so swap order.
    Vec3 n = AxisPoint(axis, ca, sa, 0);
    Emit(c + AxisPoint(axis, ca * r, sa * r, -h), n, {t, 0});
    Emit(c + AxisPoint(axis, ca * r, sa * r, h), n, {t, 1});
  }
  bool flip = axis == 1;  // (z, x) ordering differs per axis
  for (int i = 0; i < seg; ++i) {
    uint32_t a = first + i * 2, b = a + 1, cc = a + 2, d = a + 3;
    if (flip) {
      Tri(a, b, d);
      Tri(a, d, cc);
    } else {
      Tri(a, cc, d);
      Tri(a, d, b);
    }
  }
  if (!caps) return;
  for (int end = -1; end <= 1; end += 2) {
    Vec3 n = AxisPoint(axis, 0, 0, static_cast<float>(end));
    // Caps need their own vertices because their normals point along the axis, not outwards.
    uint32_t centre = Emit(c + AxisPoint(axis, 0, 0, h * end), n, {0.5f, 0.5f});
    uint32_t ring = static_cast<uint32_t>(out_.vertices.size());
    for (int i = 0; i <= seg; ++i) {
      float ang = static_cast<float>(i) / seg * 2 * kPi;
      Emit(c + AxisPoint(axis, std::cos(ang) * r, std::sin(ang) * r, h * end), n,
           {0.5f + 0.5f * std::cos(ang), 0.5f + 0.5f * std::sin(ang)});
    }
    for (int i = 0; i < seg; ++i) {
      // The far end and the y axis each reverse the winding, so together they cancel out.
      bool ccw = (end > 0) != flip;
      if (ccw)
        Tri(centre, ring + i, ring + i + 1);
      else
        Tri(centre, ring + i + 1, ring + i);
    }
  }
}

// Stands on its base and points to +y. Segments share no vertices, six each, so 16 segments give
// 96. Height must not be zero.
void MeshBuilder::Cone(Vec3 base, float r, float height, int seg) {
  Vec3 apex = base + Vec3{0, height, 0};
  // A side normal is (cos, r / height, sin) before normalising: radius 0.5 and height 1 tilt it up
  // by 0.5 for each 1 outwards.
  float slope = r / height;
  for (int i = 0; i < seg; ++i) {
    float a0 = static_cast<float>(i) / seg * 2 * kPi,
          a1 = static_cast<float>(i + 1) / seg * 2 * kPi;
    float am = (a0 + a1) / 2;
    Vec3 p0 = base + Vec3{std::cos(a0) * r, 0, std::sin(a0) * r};
    Vec3 p1 = base + Vec3{std::cos(a1) * r, 0, std::sin(a1) * r};
    Vec3 n0 = Vec3{std::cos(a0), slope, std::sin(a0)}.Normalized();
    Vec3 n1 = Vec3{std::cos(a1), slope, std::sin(a1)}.Normalized();
    // The tip has no single normal, so each segment gives its own apex vertex the direction of its
    // middle angle.
    Vec3 nm = Vec3{std::cos(am), slope, std::sin(am)}.Normalized();
    uint32_t i0 = Emit(p0, n0, {0, 0}), i1 = Emit(p1, n1, {1, 0}), i2 = Emit(apex, nm, {0.5f, 1});
    Tri(i0, i2, i1);
    uint32_t c = Emit(base, {0, -1, 0}, {0.5f, 0.5f});
    uint32_t b0 = Emit(p0, {0, -1, 0}, {0, 0}), b1 = Emit(p1, {0, -1, 0}, {1, 0});
    Tri(c, b0, b1);
  }
}

// Rows run from the bottom pole (v = 0) to the top, each with seg + 1 vertices to close the
// texture seam; 16 by 10 gives 17 * 11 = 187. At the poles a row shrinks to one point, so one
// triangle of each pair there has no area.
void MeshBuilder::Sphere(Vec3 c, Vec3 rad, int seg, int rings) {
  uint32_t first = static_cast<uint32_t>(out_.vertices.size());
  for (int j = 0; j <= rings; ++j) {
    float v = static_cast<float>(j) / rings, phi = v * kPi;
    for (int i = 0; i <= seg; ++i) {
      float u = static_cast<float>(i) / seg, th = u * 2 * kPi;
      Vec3 n{std::sin(phi) * std::cos(th), -std::cos(phi), std::sin(phi) * std::sin(th)};
      Vec3 p{c.x + n.x * rad.x, c.y + n.y * rad.y, c.z + n.z * rad.z};
      // On an ellipsoid the normal is the unit direction divided by the radii, not the direction
      // itself: with radii (2, 1, 1) it leans towards the shorter y axis. Hence no radius may be
      // zero.
      Vec3 nn{n.x / rad.x, n.y / rad.y, n.z / rad.z};
      Emit(p, nn.Normalized(), {u, v});
    }
  }
  for (int j = 0; j < rings; ++j) {
    for (int i = 0; i < seg; ++i) {
      uint32_t a = first + j * (seg + 1) + i, b = a + 1, d = a + (seg + 1), e = d + 1;
      Tri(a, d, e);
      Tri(a, e, b);
    }
  }
}

// A ramp with its low edge at -z and full height at +z, so there is no front face. The two
// triangular ends mirror each other and need opposite winding.
void MeshBuilder::Wedge(Vec3 c, Vec3 s) {
  Vec3 h = s * 0.5f;
  float x0 = c.x - h.x, x1 = c.x + h.x, y0 = c.y - h.y, y1 = c.y + h.y, z0 = c.z - h.z,
        z1 = c.z + h.z;
  Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});  // bottom
  Quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});  // back, +z
  Quad({x1, y0, z0}, {x0, y0, z0}, {x0, y1, z1}, {x1, y1, z1});  // slope
  Vec3 nr{1, 0, 0}, nl{-1, 0, 0};
  uint32_t a = Emit({x1, y0, z0}, nr, {0, 0}), b = Emit({x1, y0, z1}, nr, {1, 0}),
           d = Emit({x1, y1, z1}, nr, {1, 1});
  Tri(a, d, b);
  a = Emit({x0, y0, z0}, nl, {0, 0});
  b = Emit({x0, y0, z1}, nl, {1, 0});
  d = Emit({x0, y1, z1}, nl, {1, 1});
  Tri(a, b, d);
}

void MeshBuilder::Arrow(Vec3 c, Vec3 s) {
  // Outline in x/z (unit footprint, tip at +z), extruded over s.y.
  const Vec2 pts[7] = {{-0.2f, -0.5f}, {0.2f, -0.5f},  {0.2f, 0.05f}, {0.5f, 0.05f},
                       {0.0f, 0.5f},   {-0.5f, 0.05f}, {-0.2f, 0.05f}};
  auto P = [&](Vec2 p, float y) { return Vec3{c.x + p.x * s.x, c.y + y, c.z + p.y * s.z}; };
  float hy = s.y / 2;
  // Top and bottom caps: the shaft quad and the head triangle.
  for (int side = -1; side <= 1; side += 2) {
    Vec3 n{0, static_cast<float>(side), 0};
    float y = hy * side;
    uint32_t i[7];
    for (int k = 0; k < 7; ++k) i[k] = Emit(P(pts[k], y), n, {pts[k].x + 0.5f, pts[k].y + 0.5f});
    // The outline is concave at points 2 and 6, so it is split there into shaft (0, 1, 2, 6) and
    // head (5, 3, 4). Its x/z order is clockwise seen from above, so the top reverses it.
    if (side > 0) {
      Tri(i[0], i[2], i[1]);
      Tri(i[0], i[6], i[2]);
      Tri(i[5], i[4], i[3]);
    } else {
      Tri(i[0], i[1], i[2]);
      Tri(i[0], i[2], i[6]);
      Tri(i[5], i[3], i[4]);
    }
  }
  for (int k = 0; k < 7; ++k) {
    // The modulo closes the outline with the edge from point 6 back to 0. Starting the wall at b
    // makes it face outwards.
    Vec2 a = pts[k], b = pts[(k + 1) % 7];
    Quad(P(b, -hy), P(a, -hy), P(a, hy), P(b, hy));
  }
}

// Shapes are centred on the origin and one unit across, the plane having no thickness and facing
// only +y. Model has no built-in geometry and returns an empty mesh.
MeshData MakePrimitive(MeshShape shape) {
  MeshData m;
  MeshBuilder b(m);
  b.PaintSlot(Paint::Slot0);
  switch (shape) {
    case MeshShape::Box:
      b.Bits(kBitBoxUv | kBitTextured).Box({0, 0, 0}, {1, 1, 1});
      break;
    case MeshShape::Plane:
      b.Bits(kBitBoxUv | kBitTextured)
          .Quad({-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f});
      break;
    case MeshShape::Cylinder:
      b.Bits(kBitTextured).Cylinder({0, 0, 0}, 0.5f, 1, 1, 16);
      break;
    case MeshShape::Sphere:
      b.Bits(kBitTextured).Sphere({0, 0, 0}, {0.5f, 0.5f, 0.5f}, 16, 10);
      break;
    case MeshShape::Cone:
      // Cone measures from its base, so starting at -0.5 centres the unit height.
      b.Bits(kBitTextured).Cone({0, -0.5f, 0}, 0.5f, 1, 16);
      break;
    case MeshShape::Wedge:
      b.Bits(kBitTextured).Wedge({0, 0, 0}, {1, 1, 1});
      break;
    case MeshShape::Arrow:
      b.Bits(kBitTextured).Arrow({0, 0, 0}, {1, 1, 1});
      break;
    case MeshShape::Model:
      break;
  }
  return m;
}

}  // namespace bl::desktop
