#pragma once
// CPU-side meshes: vertices with colour and drawing flags, and a builder of simple solids.
#include <cstdint>
#include <vector>

#include "platform/math.h"
#include "platform/render.h"

namespace bl::desktop {

// Which colour a vertex takes.
enum class Paint : uint8_t {
  Fixed = 0,  // its own vertex colour
  Slot0 = 1,  // vertex colour × materials[0] colour (and materials[0]'s texture)
  Slot1 = 2,  // vertex colour × materials[1] colour (materials[0] when there is only one)
};

// Self-lit parts.
enum class Glow : uint8_t {
  None = 0,
  Lamp = 1,            // lit at night and when the vehicle's lights are on
  Always = 2,          // always lit (signs, beacons)
  IndicatorLeft = 3,   // blinks with the vehicle's left indicator (and hazard)
  IndicatorRight = 4,  // blinks with the right one
  Brake = 5,           // brighter while the vehicle brakes, lit with the lamps
};

// Bits of Vertex::bits.
constexpr uint8_t kBitBoxUv = 1;     // texture coordinates computed from the box face (primitives)
constexpr uint8_t kBitSnowCap = 2;   // turns white on its upper side in the snow environment
constexpr uint8_t kBitTextured = 4;  // samples the material texture (Slot0 vertices)

struct Vertex {
  float px, py, pz;
  float nx, ny, nz;
  float u, v;
  uint8_t color[4];
  uint8_t paint, glow, bits, pad;
};
static_assert(sizeof(Vertex) == 40);

struct Bounds {
  Vec3 min{1e30f, 1e30f, 1e30f};
  Vec3 max{-1e30f, -1e30f, -1e30f};
  void Add(Vec3 p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
  bool empty() const { return min.x > max.x; }
  Vec3 size() const { return empty() ? Vec3{} : max - min; }
  Vec3 center() const { return empty() ? Vec3{} : (min + max) * 0.5f; }
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  size_t triangleCount() const { return indices.size() / 3; }
  Bounds bounds() const;
  void Append(const MeshData& other);
};

// Builds solids in a local frame (rotation + translation) with a current colour and flags.
class MeshBuilder {
 public:
  explicit MeshBuilder(MeshData& out) : out_(out) {}

  MeshBuilder& Color(bl::Color c);
  MeshBuilder& Rgb(float r, float g, float b) { return Color({r, g, b, 1}); }
  MeshBuilder& PaintSlot(Paint p) {
    paint_ = p;
    return *this;
  }
  MeshBuilder& GlowKind(Glow g) {
    glow_ = g;
    return *this;
  }
  MeshBuilder& Bits(uint8_t b) {
    bits_ = b;
    return *this;
  }
  // Solids are placed in this frame (applied to positions and normals).
  MeshBuilder& Frame(Vec3 origin, Quat rotation = {}) {
    origin_ = origin;
    rotation_ = rotation;
    return *this;
  }
  MeshBuilder& ResetFrame() { return Frame({}, {}); }

  // Axis-aligned box (in the frame) by centre and full size. UVs run 0..1 over each face, or in
  // metres when `metricUv` (for textured parts).
  void Box(Vec3 center, Vec3 size, bool metricUv = false);
  // Box with its top face shrunk by `inset` on x and z (roofs, bonnets).
  void TaperedBox(Vec3 center, Vec3 size, float insetX, float insetZ);
  // Cylinder along the frame's `axis` (0 x, 1 y, 2 z).
  void Cylinder(Vec3 center, float radius, float length, int axis, int segments, bool caps = true);
  void Cone(Vec3 baseCenter, float radius, float height, int segments);
  void Sphere(Vec3 center, Vec3 radii, int segments, int rings);
  // Flat quad from four corners in order (counter-clockwise seen from the front).
  void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec2 uvMin = {0, 0}, Vec2 uvMax = {1, 1});
  // Ramp: full height at +z, zero at -z.
  void Wedge(Vec3 center, Vec3 size);
  // Flat arrow pointing +z with the given thickness, in a size.x × size.z footprint.
  void Arrow(Vec3 center, Vec3 size);

 private:
  uint32_t Emit(Vec3 p, Vec3 n, Vec2 uv);
  void Tri(uint32_t a, uint32_t b, uint32_t c);
  MeshData& out_;
  uint8_t color_[4] = {255, 255, 255, 255};
  Paint paint_ = Paint::Fixed;
  Glow glow_ = Glow::None;
  uint8_t bits_ = 0;
  Vec3 origin_{};
  Quat rotation_{};
};

// Unit primitives for MeshRenderer shapes (scaled to MeshRenderer::size when drawn): every
// vertex paints with materials[0] and takes box-face UVs for boxes and planes.
MeshData MakePrimitive(MeshShape shape);

}  // namespace bl::desktop
