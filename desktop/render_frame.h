#pragma once
// What the renderer's passes share: the GPU resources that live as long as the renderer
// (geometry, textures: RenderResources; the lit programs: LitShading) and one frame's view,
// sun, lights and sorted draw lists (FrameView). Each pass is a unit of its own
// (render_passes.h); renderer.cpp runs them in order.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/gl_objects.h"
#include "desktop/models.h"
#include "desktop/render_math.h"
#include "desktop/renderer.h"
#include "desktop/textures.h"
#include "platform/engine.h"

namespace bl::desktop {

constexpr int kMaxLightsGpu = 8;

// Features of the lit fragment shader (shaders.h), one program per combination.
constexpr uint32_t kLitTextured = 1, kLitCutout = 2, kLitGlowMask = 4, kLitShadow = 8,
                   kLitLights = 16, kLitSpecular = 32, kLitSnow = 64, kLitVertexLit = 128;
constexpr uint32_t kLitVariants = 256;

// Per-instance data, laid out as the lit shader's instance attributes.
struct InstanceGpu {
  float row0[4], row1[4], row2[4];
  float scaleEm[4];
  float color0[4];
  float color1[4];
  float uv[4];
  float glow[4];
  // The chosen lights that can reach it: how many, and their indices, three bits each.
  uint32_t lights[4] = {};
};
static_assert(sizeof(InstanceGpu) == 144);

struct GpuMesh {
  GLint baseVertex = 0;
  GLuint firstIndex = 0;
  GLsizei indexCount = 0;
  Vec3 centre{};
  float radius = 0;
  Vec2 uvSpan{1, 1};
};

struct GpuTexture {
  GlTexture id;
  float tileM = 0;
  TextureAlpha alpha = TextureAlpha::Opaque;
};

// Sort key bits: 31 huge (drawn after the rest, so depth tests spare its pixels), 12..30 mesh,
// 0..11 texture.
constexpr uint32_t kKeyHuge = 1u << 31;
constexpr uint32_t KeyMesh(uint32_t key) { return (key >> 12) & 0x7ffff; }
constexpr uint32_t KeyTexture(uint32_t key) { return key & 0xfff; }

struct Item {
  uint32_t key;
  float dist;
  uint32_t instance;
  float radius;
  Vec3 centre;  // of the whole renderer's bounding sphere, with `radius`
};

// The chosen lights whose range reaches a bounding sphere, into InstanceGpu::lights: a light
// adds nothing beyond its range, and the lamp loop costs every vertex (every pixel where lights
// are lit per pixel), so the shaders loop over these alone. Lights as FrameView::lightPos holds
// them (xyz, 1 / range), at most kMaxLightsGpu.
void SetReachingLights(InstanceGpu& g, Vec3 centre, float radius, const float* lightPos,
                       int lightCount);

struct GatheredLight {
  Vec3 pos, dir;
  float range, cosCutoff;
  Color color;
  bool spot;
  float dist2;
  float groundY;  // the ground under it: its lamp post's foot, its vehicle's road
};

struct GatheredParticles {
  int kind;  // 0 snow, 1 fireworks, 2 sparks, 3 smoke
  Vec3 pos, area;
  float rate;
  double startedAt;
};

inline void SetRow(float out[4], float a, float b, float c, float d) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}

inline void SetColor(float out[4], Color c) { SetRow(out, c.r, c.g, c.b, c.a); }

// Every mesh in one vertex and one index buffer, the per-instance buffer and the textures.
struct RenderResources {
  GlVertexArray vao, emptyVao;
  GlBuffer vbo, ibo, instanceVbo;
  size_t instanceCapacity = 0;
  std::vector<GpuMesh> meshes;
  GLuint primitiveMesh[8] = {};
  std::map<const Model*, uint32_t> modelFirstMesh;
  std::vector<GpuTexture> textures = std::vector<GpuTexture>(1);  // index 0: none
  std::map<std::string, uint32_t, std::less<>> textureIndex;
  size_t nextPrepared = 0;  // in KnownTextureNames()

  // Uploads the primitives and every model's parts, and sets up the vertex layout.
  void Init();
  // The texture of that name, made on first use; 0 (drawn plain, logged once) when unknown.
  uint32_t TextureFor(std::string_view name, Log& log);
  // Makes the next of the known textures not made yet, if any: called once a frame from the
  // start, so they are ready before a scene needs them (several at once made the showroom's
  // first frame a visible hitch).
  void PrepareNextTexture(Log& log);
  // Replaces the instance buffer's contents.
  void UploadInstances(const std::vector<InstanceGpu>& upload);
  // Points the instance attributes at the instances from `offsetInstances` on.
  void BindInstances(size_t offsetInstances);

  // Skinned figures: each drawn in a frame takes one of the slots at the end of the vertex
  // buffer for its posed vertices. Returns where to write `partMesh`'s vertices and the mesh to
  // draw them as; nullptr when every slot is taken (the figure is drawn at rest).
  Vertex* TakeSkinSlot(uint32_t partMesh, uint32_t& meshId);
  // Sends this frame's posed vertices and frees the slots for the next frame.
  void UploadSkinSlots();
  static constexpr int kSkinSlots = 48;  // about 40 people on screen at most
  // Frames take turns over this many sets of slots, so writing one never waits for the
  // rasteriser still drawing the frame before from another.
  static constexpr int kSkinSlotSets = 3;
  uint32_t skinSlotMesh = 0;  // meshes[skinSlotMesh + k]: slot k
  GLint skinSlotVertex = 0, skinSlotSize = 0;
  int skinSlotsUsed = 0, skinSlotSet = 0;
  std::vector<Vertex> skinStaging;

 private:
  uint32_t AddMesh(const MeshData& data, std::vector<Vertex>& vAll, std::vector<uint32_t>& iAll,
                   Vec2 uvSpan);
};

// One frame, as the scene gather and the passes see it.
struct FrameView {
  Engine* engine = nullptr;
  const Environment* env = nullptr;
  QualitySettings quality;
  double timeS = 0;  // real time since start
  bool night = false, snowEnv = false;

  // Camera.
  Vec3 camPos{}, fwd{}, right{}, up{};
  float fov = 60, nearC = 0.3f, farC = 1000, fogEnd = 1000, drawDistance = 100;
  Mat4 view, proj, viewProj;
  Plane planes[6];

  // Sky light from above and the light the ground throws back (per environment).
  Color ambient{}, groundAmbient{};

  // Sun, and the first live directional light, which overrides it.
  Vec3 sunDir{};
  Color sunColor{};
  bool haveDirectional = false;
  Vec3 directionalDir{};
  Color directionalColor{};

  // Shadows: a box around a point ahead of the camera.
  bool shadowsOn = false;
  Vec3 shadowFocus{};
  Mat4 shadowVP;
  GLuint shadowTexture = 0;  // 0 when no shadow map was drawn

  // The nearest lights, as the lit shader takes them.
  int lightCount = 0;
  float lightPos[kMaxLightsGpu * 4] = {}, lightColor[kMaxLightsGpu * 4] = {},
                                 lightDir[kMaxLightsGpu * 4] = {};

  // Draw lists (kept between frames to avoid allocating): instances as gathered, then sorted and
  // uploaded opaque first, transparent from `transparentBase`, shadow casters from `shadowBase`.
  std::vector<InstanceGpu> instances;
  std::vector<Item> opaque, transparent, shadow;
  std::vector<InstanceGpu> upload;
  size_t transparentBase = 0, shadowBase = 0;
  std::vector<GatheredLight> lights;
  std::vector<GatheredParticles> particles;
  int culled = 0;

  // The 3D view's size at the render scale.
  float renderScale = 1;
  int rw = 1, rh = 1;
};

// The lit programs, one per feature set (kLit* bits), built on first use; each is given the
// frame's uniforms the first time it is used in a frame.
class LitShading {
 public:
  struct FrameUniforms {
    Mat4 viewProj, shadowVP;
    Vec3 sunDir, camPos;
    Color sunColor, ambient, groundAmbient, fog;
    float fogStart = 0, fogEnd = 1, night = 0;
    float lightPos[kMaxLightsGpu * 4] = {}, lightColor[kMaxLightsGpu * 4] = {},
                                   lightDir[kMaxLightsGpu * 4] = {};
  };

  // Builds the plainest and the fullest programs, so a shader error shows at start.
  bool Init(std::string& error);
  // This frame's uniforms and the features every lit draw of it has.
  void BeginFrame(const FrameUniforms& uniforms, uint32_t frameFeatures);
  // Another program was bound: the next lit draw binds its own again.
  void Unbind() { lit_ = nullptr; }
  void SetLog(Log* log) { log_ = log; }

  // Draws runs of equal keys from `items` whose instances were uploaded from `base` on; lit
  // with the texture's features, or (with `lit` null) with whatever program is bound.
  static void DrawRuns(RenderResources& res, LitShading* lit, const Item* items, size_t n,
                       size_t base, RenderStats& st);

 private:
  struct Locations {
    GLint viewProj, shadowVP, tileM, uvSpan, tex, shadow, sunDir, sunColor, ambient, camPos;
    GLint fogColor, fog, lightPos, lightColor, lightDir, night, groundAmbient;
  };
  struct Program {
    GlProgram program;
    bool tried = false;
    Locations locs{};
    uint64_t uniformsFrame = 0;  // frame whose uniforms it holds
  };
  Program* ProgramFor(uint32_t features);
  void Use(uint32_t features);

  Program programs_[kLitVariants];
  Program* lit_ = nullptr;
  uint32_t frameFeatures_ = 0;
  uint64_t frameNumber_ = 0;
  FrameUniforms frameUniforms_;
  Log* log_ = nullptr;
  std::string lastShaderError_;
};

}  // namespace bl::desktop
