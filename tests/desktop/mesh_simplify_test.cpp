// Far meshes merged on a grid: fewer triangles, the same outline, and nothing of one look (a lamp,
// a paint slot) folded into another.
#include "desktop/mesh_simplify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <tuple>

namespace bl::desktop {
namespace {

// A 2 × 1 × 4 m body of 0.05 m quads on every face, its rear face carrying a 0.24 × 0.12 m lamp
// just proud of it, and a roof of the second paint slot.
MeshData Body() {
  MeshData m;
  MeshBuilder b(m);
  b.Color({0.8f, 0.8f, 0.8f, 1}).PaintSlot(Paint::Slot0);
  const float step = 0.05f;
  for (float x = -1; x < 1 - 1e-4f; x += step)
    for (float z = -2; z < 2 - 1e-4f; z += step) {
      b.Quad({x, 0, z}, {x + step, 0, z}, {x + step, 0, z + step}, {x, 0, z + step});  // floor
    }
  for (float x = -1; x < 1 - 1e-4f; x += step)
    for (float y = 0; y < 1 - 1e-4f; y += step)
      b.Quad({x, y, -2}, {x, y + step, -2}, {x + step, y + step, -2}, {x + step, y, -2});  // rear
  b.PaintSlot(Paint::Slot1);
  for (float x = -1; x < 1 - 1e-4f; x += step)
    for (float z = -2; z < 2 - 1e-4f; z += step)
      b.Quad({x, 1, z}, {x, 1, z + step}, {x + step, 1, z + step}, {x + step, 1, z});  // roof
  b.Color({1, 0.1f, 0.1f, 1}).PaintSlot(Paint::Fixed).GlowKind(Glow::Brake);
  b.Box({0.7f, 0.6f, -2.02f}, {0.24f, 0.12f, 0.04f});
  return m;
}

Vec3 P(const Vertex& v) { return {v.px, v.py, v.pz}; }

TEST(ClusterSimplify, FewerTrianglesTheSameOutlineAndEveryLookKept) {
  const MeshData in = Body();
  const MeshData out = ClusterSimplify(in, 0.3f);
  EXPECT_LE(out.triangleCount() * 20, in.triangleCount());
  const Bounds a = in.bounds(), b = out.bounds();
  EXPECT_NEAR(b.min.x, a.min.x, 0.3f);
  EXPECT_NEAR(b.max.x, a.max.x, 0.3f);
  EXPECT_NEAR(b.min.z, a.min.z, 0.3f);
  EXPECT_NEAR(b.max.z, a.max.z, 0.3f);
  // The roof keeps its paint slot; the lamp its glow and its size within a few centimetres.
  std::set<std::tuple<uint8_t, uint8_t>> inLooks, outLooks;
  for (const Vertex& v : in.vertices) inLooks.insert({v.paint, v.glow});
  for (const Vertex& v : out.vertices) outLooks.insert({v.paint, v.glow});
  EXPECT_EQ(outLooks, inLooks);
  Bounds lamp;
  for (const Vertex& v : out.vertices)
    if (v.glow == static_cast<uint8_t>(Glow::Brake)) lamp.Add(P(v));
  EXPECT_NEAR(lamp.size().x, 0.24f, 0.03f);
  EXPECT_NEAR(lamp.size().y, 0.12f, 0.03f);
  // A merged vertex is never a mix of looks: each triangle is one look, as it was.
  for (size_t t = 0; t < out.indices.size(); t += 3) {
    const Vertex& v0 = out.vertices[out.indices[t]];
    for (int k = 1; k < 3; ++k) {
      const Vertex& vk = out.vertices[out.indices[t + k]];
      EXPECT_EQ(vk.paint, v0.paint);
      EXPECT_EQ(vk.glow, v0.glow);
    }
  }
}

TEST(ClusterSimplify, NoFoldedOrRepeatedTrianglesAndTheWindingKept) {
  const MeshData in = Body();
  const MeshData out = ClusterSimplify(in, 0.3f);
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
  for (size_t t = 0; t < out.indices.size(); t += 3) {
    const uint32_t a = out.indices[t], b = out.indices[t + 1], c = out.indices[t + 2];
    ASSERT_LT(std::max({a, b, c}), out.vertices.size());
    EXPECT_TRUE(a != b && b != c && a != c);
    EXPECT_TRUE(seen.insert({a, b, c}).second) << "triangle " << t / 3 << " twice";
    // Its face still turns the way its vertices' normals say (front faces stay front faces).
    const Vec3 pa = P(out.vertices[a]), pb = P(out.vertices[b]), pc = P(out.vertices[c]);
    const Vec3 face = Cross(pb - pa, pc - pa);
    if (face.Magnitude() < 1e-6f) continue;
    const Vertex& va = out.vertices[a];
    const Vec3 n{va.nx, va.ny, va.nz};
    const Vertex& ia = in.vertices[0];
    const Vec3 pi0 = P(in.vertices[in.indices[0]]), pi1 = P(in.vertices[in.indices[1]]),
               pi2 = P(in.vertices[in.indices[2]]);
    const float inSign = Dot(Cross(pi1 - pi0, pi2 - pi0), Vec3{ia.nx, ia.ny, ia.nz});
    EXPECT_GT(Dot(face, n) * inSign, 0) << "triangle " << t / 3 << " flipped";
  }
}

TEST(ClusterSimplify, NoCellOrNoVerticesGivesTheMeshBack) {
  const MeshData in = Body();
  for (float cell : {0.0f, -1.0f, std::nanf("")}) {
    const MeshData out = ClusterSimplify(in, cell);
    EXPECT_EQ(out.vertices.size(), in.vertices.size());
    EXPECT_EQ(out.indices, in.indices);
  }
  EXPECT_TRUE(ClusterSimplify(MeshData{}, 0.3f).indices.empty());
}

// A damaged file's vertices: whatever they hold, every index stays in range.
TEST(ClusterSimplify, FarAndNonFiniteCoordinatesStayInRange) {
  MeshData in = Body();
  const float odd[] = {std::numeric_limits<float>::infinity(), -1e30f, std::nanf(""), 3e38f};
  for (size_t i = 0; i < in.vertices.size(); i += 7) in.vertices[i].px = odd[(i / 7) % 4];
  const MeshData out = ClusterSimplify(in, 0.3f);
  EXPECT_FALSE(out.indices.empty());
  for (uint32_t i : out.indices) ASSERT_LT(i, out.vertices.size());
}

}  // namespace
}  // namespace bl::desktop
