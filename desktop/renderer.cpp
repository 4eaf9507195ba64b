#include "desktop/renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "desktop/model_motion.h"
#include "desktop/shaders.h"
#include "platform/animation.h"
#include "platform/vehicle.h"

namespace bl::desktop {

QualitySettings QualityFor(int q) {
  QualitySettings s;
  s.maxLights = 2;
  if (q <= 0) return s;
  if (q == 1) {
    s.shadowMapSize = 1024;
    s.shadowRangeM = 70;
    s.drawDistanceM = 260;
    s.maxLights = 4;
    s.snowParticles = 1200;
    s.clouds = true;
    return s;
  }
  s.shadowMapSize = 2048;
  s.shadowRangeM = 120;
  s.shadowPcf4 = true;
  s.drawDistanceM = 450;
  s.maxLights = 8;
  s.msaaSamples = 4;
  s.adaptiveScale = false;
  s.snowParticles = 2500;
  s.clouds = true;
  s.specular = true;
  return s;
}

namespace {

constexpr int kMaxLightsGpu = 8;

// Features of the lit fragment shader (shaders.h), one program per combination.
constexpr uint32_t kLitTextured = 1, kLitCutout = 2, kLitGlowMask = 4, kLitShadow = 8,
                   kLitLights = 16, kLitSpecular = 32, kLitSnow = 64;
constexpr uint32_t kLitVariants = 128;

// Column-major 4×4 matrix, as GL wants it.
struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
};

Mat4 Mul(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.at(i, k) * b.at(k, j);
      r.at(i, j) = s;
    }
  return r;
}

// View from a pose whose forward is +z: the view looks down −z with +x right and +y up.
Mat4 ViewFrom(Vec3 pos, Vec3 right, Vec3 up, Vec3 forward) {
  Mat4 v;
  const Vec3 rows[3] = {right, up, -forward};
  for (int r = 0; r < 3; ++r) {
    v.at(r, 0) = rows[r].x;
    v.at(r, 1) = rows[r].y;
    v.at(r, 2) = rows[r].z;
    v.at(r, 3) = -Dot(rows[r], pos);
  }
  return v;
}

Mat4 Perspective(float fovYDeg, float aspect, float n, float f) {
  Mat4 p;
  float t = 1.0f / std::tan(fovYDeg * kDegToRad * 0.5f);
  std::fill(std::begin(p.m), std::end(p.m), 0.0f);
  p.at(0, 0) = t / aspect;
  p.at(1, 1) = t;
  p.at(2, 2) = -(f + n) / (f - n);
  p.at(2, 3) = -2 * f * n / (f - n);
  p.at(3, 2) = -1;
  return p;
}

Mat4 Ortho(float halfW, float halfH, float n, float f) {
  Mat4 p;
  p.at(0, 0) = 1 / halfW;
  p.at(1, 1) = 1 / halfH;
  p.at(2, 2) = -2 / (f - n);
  p.at(2, 3) = -(f + n) / (f - n);
  return p;
}

bool Invert(const Mat4& in, Mat4& out) {
  const float* m = in.m;
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (std::fabs(det) < 1e-20f) return false;
  for (int i = 0; i < 16; ++i) out.m[i] = inv[i] / det;
  return true;
}

struct Plane {
  float a, b, c, d;
};

void FrustumPlanes(const Mat4& vp, Plane out[6]) {
  auto row = [&](int r) { return Plane{vp.at(r, 0), vp.at(r, 1), vp.at(r, 2), vp.at(r, 3)}; };
  Plane r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  auto add = [](Plane p, Plane q, float s) {
    return Plane{p.a + s * q.a, p.b + s * q.b, p.c + s * q.c, p.d + s * q.d};
  };
  out[0] = add(r3, r0, 1);
  out[1] = add(r3, r0, -1);
  out[2] = add(r3, r1, 1);
  out[3] = add(r3, r1, -1);
  out[4] = add(r3, r2, 1);
  out[5] = add(r3, r2, -1);
  for (int i = 0; i < 6; ++i) {
    float n = std::sqrt(out[i].a * out[i].a + out[i].b * out[i].b + out[i].c * out[i].c);
    if (n > 0) out[i] = {out[i].a / n, out[i].b / n, out[i].c / n, out[i].d / n};
  }
}

bool SphereVisible(const Plane planes[6], Vec3 c, float r) {
  for (int i = 0; i < 6; ++i)
    if (planes[i].a * c.x + planes[i].b * c.y + planes[i].c * c.z + planes[i].d < -r) return false;
  return true;
}

// Per-instance data, laid out as the lit shader's instance attributes.
struct InstanceGpu {
  float row0[4], row1[4], row2[4];
  float scaleEm[4];
  float color0[4];
  float color1[4];
  float uv[4];
  float glow[4];
};
static_assert(sizeof(InstanceGpu) == 128);

struct GpuMesh {
  GLint baseVertex = 0;
  GLuint firstIndex = 0;
  GLsizei indexCount = 0;
  Vec3 centre{};
  float radius = 0;
  Vec2 uvSpan{1, 1};
};

struct GpuTexture {
  GLuint id = 0;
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
};

struct GatheredLight {
  Vec3 pos, dir;
  float range, cosCutoff;
  Color color;
  bool spot;
  float dist2;
};

struct GatheredParticles {
  int kind;  // 0 snow, 1 fireworks, 2 sparks, 3 smoke
  Vec3 pos, area;
  float rate;
  double startedAt;
};

void SetRow(float out[4], float a, float b, float c, float d) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}

void SetColor(float out[4], Color c) { SetRow(out, c.r, c.g, c.b, c.a); }

}  // namespace

struct Renderer::Impl {
  GLuint depthProgram = 0, skyProgram = 0, particleProgram = 0;
  GLuint vao = 0, vbo = 0, ibo = 0, instanceVbo = 0, emptyVao = 0;
  size_t instanceCapacity = 0;
  std::vector<GpuMesh> meshes;
  GLuint primitiveMesh[8] = {};
  std::map<const Model*, uint32_t> modelFirstMesh;
  std::vector<GpuTexture> textures{GpuTexture{}};  // index 0: none
  std::map<std::string, uint32_t, std::less<>> textureIndex;

  // Shadow map.
  GLuint shadowFbo = 0, shadowTex = 0;
  int shadowSize = 0;
  bool shadowLinear = false;
  // Offscreen target (multisampling, or a reduced render scale).
  GLuint targetFbo = 0, targetColor = 0, targetDepth = 0;
  int targetW = 0, targetH = 0, targetSamples = 0;
  // Render scale kept by the frame-time feedback (software rasterisers only).
  bool softwareGl = false;
  bool profiling = false;
  float renderScale = 1;
  double drawMsAverage = 0;
  double lastScaleChange = 0;

  // Lit programs, one per feature set (kLit* bits), built on first use.
  struct LitLocs {
    GLint viewProj, shadowVP, tileM, uvSpan, tex, shadow, sunDir, sunColor, ambient, camPos;
    GLint fogColor, fog, lightCount, lightPos, lightColor, lightDir, night;
  };
  struct LitProgram {
    GLuint program = 0;
    bool tried = false;
    LitLocs locs{};
    uint64_t uniformsFrame = 0;  // frame whose uniforms it holds
  };
  LitProgram litPrograms[kLitVariants];
  LitProgram* lit = nullptr;
  uint32_t frameFeatures = 0;
  uint64_t frameNumber = 0;
  // This frame's uniforms, given to each lit program the first time it is used in the frame.
  struct FrameUniforms {
    Mat4 viewProj, shadowVP;
    Vec3 sunDir, camPos;
    Color sunColor, ambient, fog;
    float fogStart = 0, fogEnd = 1, night = 0;
    int lightCount = 0;
    float lightPos[kMaxLightsGpu * 4] = {}, lightColor[kMaxLightsGpu * 4] = {},
                                   lightDir[kMaxLightsGpu * 4] = {};
  } frameUniforms;
  Log* log = nullptr;
  std::string lastShaderError;

  LitProgram* LitFor(uint32_t features) {
    LitProgram& p = litPrograms[features & (kLitVariants - 1)];
    if (!p.tried) {
      p.tried = true;
      std::string src = "#version 330 core\n";
      const char* names[] = {"TEXTURED", "CUTOUT",   "GLOWMASK", "SHADOW",
                             "LIGHTS",   "SPECULAR", "SNOW"};
      for (int bit = 0; bit < 7; ++bit)
        if (features & (1u << bit)) src += std::string("#define ") + names[bit] + " 1\n";
      src += kLitFragmentShaderBody;
      std::string error;
      p.program = BuildProgram(kLitVertexShader, src.c_str(), error);
      if (!p.program) {
        lastShaderError = error;
        if (log) log->Error("desktop: lit shader " + std::to_string(features) + ": " + error);
        return features ? LitFor(0) : nullptr;
      }
      auto L = [&](const char* n) { return glGetUniformLocation(p.program, n); };
      p.locs = {L("uViewProj"), L("uShadowVP"), L("uTileM"),      L("uUvSpan"),   L("uTex"),
                L("uShadow"),   L("uSunDir"),   L("uSunColor"),   L("uAmbient"),  L("uCamPos"),
                L("uFogColor"), L("uFog"),      L("uLightCount"), L("uLightPos"), L("uLightColor"),
                L("uLightDir"), L("uNight")};
    }
    return p.program ? &p : (features ? LitFor(0) : nullptr);
  }

  void UseLit(uint32_t features) {
    LitProgram* p = LitFor(features);
    if (!p) return;
    if (p != lit) {
      lit = p;
      glUseProgram(p->program);
    }
    if (p->uniformsFrame == frameNumber) return;
    p->uniformsFrame = frameNumber;
    const FrameUniforms& u = frameUniforms;
    const LitLocs& L = p->locs;
    glUniformMatrix4fv(L.viewProj, 1, GL_FALSE, u.viewProj.m);
    glUniformMatrix4fv(L.shadowVP, 1, GL_FALSE, u.shadowVP.m);
    glUniform1i(L.tex, 0);
    glUniform1i(L.shadow, 1);
    glUniform3f(L.sunDir, u.sunDir.x, u.sunDir.y, u.sunDir.z);
    glUniform3f(L.sunColor, u.sunColor.r, u.sunColor.g, u.sunColor.b);
    glUniform3f(L.ambient, u.ambient.r, u.ambient.g, u.ambient.b);
    glUniform3f(L.camPos, u.camPos.x, u.camPos.y, u.camPos.z);
    glUniform3f(L.fogColor, u.fog.r, u.fog.g, u.fog.b);
    glUniform2f(L.fog, u.fogStart, u.fogEnd);
    glUniform1i(L.lightCount, u.lightCount);
    glUniform4fv(L.lightPos, kMaxLightsGpu, u.lightPos);
    glUniform4fv(L.lightColor, kMaxLightsGpu, u.lightColor);
    glUniform4fv(L.lightDir, kMaxLightsGpu, u.lightDir);
    glUniform1f(L.night, u.night);
  }

  GLint depthViewProj = -1;
  struct {
    GLint invViewProj, camPos, top, horizon, fog, sunDir, sunColor, night, rotation, clouds, tex;
  } sky{};
  uint32_t skyTexture = 0;
  struct {
    GLint viewProj, camPos, time, kind, origin, area, count, pointScale, fogColor, fog, seed;
  } part{};

  // Per-frame scratch, kept to avoid allocating.
  std::vector<InstanceGpu> instances;
  std::vector<Item> opaque, transparent, shadow;
  std::vector<InstanceGpu> upload;
  std::vector<GatheredLight> lights;
  std::vector<GatheredParticles> particles;
  std::vector<Animator*> animScratch;
  struct CacheEntry {
    uint32_t generation = 0;
    std::string modelName;
    const Model* model = nullptr;
    uint32_t firstMesh = 0;  // the model's first part in `meshes`
    // Wheels of a model moved without a vehicle simulation roll with the distance travelled.
    Vec3 lastPos{};
    float rollDeg = 0;
    bool rolled = false;
    std::string textureName;
    uint32_t texture = 0;
  };
  std::vector<CacheEntry> cache;                     // by MeshRenderer handle index
  std::set<std::string, std::less<>> unknownModels;  // each reported once
  std::function<void(GameObject&)> visitor;

  // Frame context for the visitor.
  Engine* engine = nullptr;
  Plane planes[6];
  Vec3 camPos{};
  float drawDistance = 100;
  QualitySettings quality;
  Vec3 shadowFocus{};
  bool shadowsOn = false;
  bool night = false;
  double timeS = 0;
  bool haveDirectional = false;
  Vec3 directionalDir{};
  Color directionalColor{};
  int culled = 0;

  uint32_t AddMesh(const MeshData& data, std::vector<Vertex>& vAll, std::vector<uint32_t>& iAll,
                   Vec2 uvSpan) {
    GpuMesh g;
    g.baseVertex = static_cast<GLint>(vAll.size());
    g.firstIndex = static_cast<GLuint>(iAll.size());
    g.indexCount = static_cast<GLsizei>(data.indices.size());
    Bounds b = data.bounds();
    g.centre = b.center();
    g.radius = b.size().Magnitude() * 0.5f;
    g.uvSpan = uvSpan;
    vAll.insert(vAll.end(), data.vertices.begin(), data.vertices.end());
    iAll.insert(iAll.end(), data.indices.begin(), data.indices.end());
    meshes.push_back(g);
    return static_cast<uint32_t>(meshes.size() - 1);
  }

  uint32_t TextureFor(std::string_view name, Log& log) {
    if (name.empty()) return 0;
    auto it = textureIndex.find(name);
    if (it != textureIndex.end()) return it->second;
    TextureImage img = GenerateTexture(name);
    uint32_t index = 0;
    if (img.width == 0) {
      log.Write("desktop: unknown texture \"" + std::string(name) + "\", drawn plain");
    } else {
      GpuTexture t;
      glGenTextures(1, &t.id);
      glBindTexture(GL_TEXTURE_2D, t.id);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   img.rgba.data());
      glGenerateMipmap(GL_TEXTURE_2D);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      t.tileM = img.tileM;
      t.alpha = img.alpha;
      textures.push_back(t);
      index = static_cast<uint32_t>(textures.size() - 1);
    }
    textureIndex.emplace(std::string(name), index);
    return index;
  }

  void EnsureShadowMap(int size, bool linear) {
    if (shadowTex && size == shadowSize && linear == shadowLinear) return;
    if (shadowTex && size == shadowSize) {
      shadowLinear = linear;
      glBindTexture(GL_TEXTURE_2D, shadowTex);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
      return;
    }
    shadowLinear = linear;
    if (shadowTex) glDeleteTextures(1, &shadowTex);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    shadowTex = shadowFbo = 0;
    shadowSize = size;
    if (size == 0) return;
    glGenTextures(1, &shadowTex);  // filter set below
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float border[4] = {1, 1, 1, 1};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // The framebuffer the 3D view is drawn into: 0 (the window) at full size without
  // multisampling, else an offscreen one that is blitted to the window afterwards.
  GLuint EnsureTarget(int w, int h, int samples, bool offscreen) {
    if (!offscreen) return 0;
    if (targetFbo && targetW == w && targetH == h && targetSamples == samples) return targetFbo;
    if (targetFbo) {
      glDeleteFramebuffers(1, &targetFbo);
      glDeleteRenderbuffers(1, &targetColor);
      glDeleteRenderbuffers(1, &targetDepth);
    }
    targetW = w;
    targetH = h;
    targetSamples = samples;
    glGenRenderbuffers(1, &targetColor);
    glBindRenderbuffer(GL_RENDERBUFFER, targetColor);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
    glGenRenderbuffers(1, &targetDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, targetDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &targetFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, targetColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              targetDepth);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
      glDeleteFramebuffers(1, &targetFbo);
      glDeleteRenderbuffers(1, &targetColor);
      glDeleteRenderbuffers(1, &targetDepth);
      targetFbo = 0;
    }
    return targetFbo;
  }

  CacheEntry& CacheFor(const MeshRenderer& r) {
    uint32_t idx = r.handleIndex();
    if (idx >= cache.size()) cache.resize(idx + 64);
    CacheEntry& e = cache[idx];
    if (e.generation != r.handleGeneration()) {
      e = CacheEntry{};
      e.generation = r.handleGeneration();
      e.modelName = "\x01";  // never a real name: forces the first look-up
      e.textureName = "\x01";
    }
    return e;
  }

  void AddRenderer(GameObject& o, MeshRenderer& r) {
    CacheEntry& ce = CacheFor(r);
    const Model* model = nullptr;
    if (r.shape == MeshShape::Model) {
      if (ce.modelName != r.model) {
        ce.modelName = r.model;
        ce.model = FindModel(r.model);
        if (ce.model)
          ce.firstMesh = modelFirstMesh[ce.model];
        else if (unknownModels.insert(r.model).second)
          engine->log().Write("desktop: unknown model \"" + r.model + "\", not drawn");
      }
      model = ce.model;
      if (!model) return;
    }
    const Material* m0 = r.materials.empty() ? nullptr : r.materials[0].get();
    const Material* m1 = r.materials.size() > 1 ? r.materials[1].get() : m0;
    const std::string& texName =
        m0 ? m0->texture : (model ? model->defaultTexture : ce.textureName);
    if (m0 || model) {
      if (ce.textureName != texName) {
        ce.textureName = texName;
        ce.texture = TextureFor(texName, engine->log());
      }
    }
    uint32_t tex = (m0 || model) ? ce.texture : 0;

    const Transform& t = o.transform();
    Vec3 pos = t.position();
    Quat rot = t.rotation();
    Vec3 objScale = t.lossyScale();
    Vec3 scale = model ? Scale(ModelScale(*model, r.size), objScale) : Scale(r.size, objScale);

    // Culling on the whole renderer.
    Vec3 localCentre;
    float localRadius;
    if (model) {
      localCentre = model->nativeBounds.center();
      localRadius = model->nativeBounds.size().Magnitude() * 0.5f;
    } else {
      const GpuMesh& gm = meshes[primitiveMesh[static_cast<int>(r.shape)]];
      localCentre = gm.centre;
      localRadius = gm.radius;
    }
    float maxScale = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    Vec3 centre = pos + rot * Scale(localCentre, scale);
    float radius = localRadius * maxScale;
    float dist = Distance(centre, camPos);
    bool visible = dist - radius <= drawDistance && SphereVisible(planes, centre, radius);
    // Ground-sized and paper-thin things cast nothing worth a shadow map's pixels.
    float height = std::fabs(scale.y) * (model ? model->nativeBounds.size().y : 1.0f);
    bool caster = shadowsOn && r.castShadows && radius < quality.shadowRangeM * 2 &&
                  height > 0.25f &&
                  Distance(centre, shadowFocus) - radius < quality.shadowRangeM * 1.4f;
    if (!visible && !caster) {
      ++culled;
      return;
    }

    Color c0 = m0 ? m0->color : (model ? model->defaultSlot0 : Color::White());
    Color c1 = m1 ? m1->color : (model ? model->defaultSlot1 : c0);
    if (m0 && !m1) c1 = c0;
    float emission = m0 ? m0->emission : 0;
    Vec2 uvScale = m0 ? m0->mainTextureScale : Vec2{1, 1};
    Vec2 uvOffset = m0 ? m0->mainTextureOffset : Vec2{};
    bool transparentMat = c0.a < 0.999f && (!model);

    MotionInputs motion;
    if (model && (model->animated || model->needsVehicle)) {
      GatherMotion(o, *model, timeS, night, animScratch, motion);
      if (!motion.fromVehicle && model->wheelRadius > 0) {
        float along = Dot(pos - ce.lastPos, rot * Vec3::Forward());
        // A jump (placed at a stop, a new lap) is no roll.
        if (ce.rolled && std::fabs(along) < 5)
          ce.rollDeg = std::fmod(ce.rollDeg + along / model->wheelRadius * kRadToDeg, 360.0f);
        ce.lastPos = pos;
        ce.rolled = true;
        for (float& w : motion.wheelSpinDeg) w = ce.rollDeg;
      }
    } else {
      motion.lamp = night ? 1.0f : 0.0f;
    }

    auto push = [&](uint32_t meshId, const PartPose& pose, bool transparentPart) {
      InstanceGpu g;
      // World = T(pos) · R(rot) · S(scale) · part pose.
      Vec3 px = rot * Scale(pose.rotation * Vec3::Right(), scale);
      Vec3 py = rot * Scale(pose.rotation * Vec3::Up(), scale);
      Vec3 pz = rot * Scale(pose.rotation * Vec3::Forward(), scale);
      Vec3 tr = pos + rot * Scale(pose.translation, scale);
      SetRow(g.row0, px.x, py.x, pz.x, tr.x);
      SetRow(g.row1, px.y, py.y, pz.y, tr.y);
      SetRow(g.row2, px.z, py.z, pz.z, tr.z);
      SetRow(g.scaleEm, scale.x, scale.y, scale.z, emission);
      SetColor(g.color0, c0);
      SetColor(g.color1, c1);
      SetRow(g.uv, uvScale.x, uvScale.y, uvOffset.x, uvOffset.y);
      SetRow(g.glow, motion.lamp, motion.indicatorLeft, motion.indicatorRight, motion.brake);
      uint32_t index = static_cast<uint32_t>(instances.size());
      instances.push_back(g);
      uint32_t key = (meshId << 12) | (tex & 0xfff);
      if (radius > 150) key |= kKeyHuge;
      if (visible) (transparentPart ? transparent : opaque).push_back({key, dist, index, radius});
      if (caster && !transparentPart) shadow.push_back({key, 0, index, radius});
    };

    if (!model) {
      push(primitiveMesh[static_cast<int>(r.shape)], PartPose{}, transparentMat);
      return;
    }
    uint32_t first = ce.firstMesh;
    for (size_t i = 0; i < model->parts.size(); ++i) {
      const ModelPart& part = model->parts[i];
      PartPose pose = PoseFor(part, motion);
      push(first + static_cast<uint32_t>(i), pose, part.transparent);
    }
  }

  void AddLight(GameObject& o, Light& l) {
    const Transform& t = o.transform();
    if (l.type == LightType::Directional) {
      if (!haveDirectional) {
        haveDirectional = true;
        directionalDir = t.forward();
        directionalColor = {l.color.r * l.intensity, l.color.g * l.intensity,
                            l.color.b * l.intensity, 1};
      }
      return;
    }
    GatheredLight g;
    g.pos = t.position();
    g.dir = t.forward();
    g.range = std::max(0.1f, l.range);
    g.cosCutoff = std::cos(std::clamp(l.spotAngle, 1.0f, 179.0f) * 0.5f * kDegToRad);
    g.color = {l.color.r * l.intensity, l.color.g * l.intensity, l.color.b * l.intensity, 1};
    g.spot = l.type == LightType::Spot;
    g.dist2 = (g.pos - camPos).SqrMagnitude();
    // Only lights whose reach is in view are worth a slot.
    if (std::sqrt(g.dist2) - g.range > drawDistance || !SphereVisible(planes, g.pos, g.range))
      return;
    lights.push_back(g);
  }

  void AddParticles(GameObject& o, ParticleEffect& p) {
    int kind = p.kind == "snow"        ? 0
               : p.kind == "fireworks" ? 1
               : p.kind == "sparks"    ? 2
               : p.kind == "smoke"     ? 3
                                       : -1;
    if (kind < 0) return;
    particles.push_back({kind, o.transform().position(), p.areaSize, p.rate, p.startedAt()});
  }

  void Visit(GameObject& o) {
    if (!o.activeInHierarchy()) return;
    for (const auto& up : o.components()) {
      Component* c = up.get();
      if (!c->enabled()) continue;
      if (auto* mr = dynamic_cast<MeshRenderer*>(c))
        AddRenderer(o, *mr);
      else if (auto* l = dynamic_cast<Light*>(c))
        AddLight(o, *l);
      else if (auto* pe = dynamic_cast<ParticleEffect*>(c))
        AddParticles(o, *pe);
    }
  }

  void BindInstances(size_t offsetInstances) {
    const size_t stride = sizeof(InstanceGpu);
    for (int k = 0; k < 8; ++k) {
      glVertexAttribPointer(5 + k, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                            reinterpret_cast<void*>(offsetInstances * stride + k * 16));
    }
  }

  // Draws runs of equal keys from `items` whose instances were uploaded from `base` on.
  void DrawRuns(const Item* items, size_t n, size_t base, bool litPass, RenderStats& st) {
    size_t i = 0;
    while (i < n) {
      size_t j = i + 1;
      while (j < n && items[j].key == items[i].key) ++j;
      uint32_t meshId = KeyMesh(items[i].key), tex = KeyTexture(items[i].key);
      const GpuMesh& gm = meshes[meshId];
      if (litPass) {
        const GpuTexture& gt = textures[tex];
        uint32_t features = frameFeatures;
        if (gt.id) {
          features |= kLitTextured;
          if (gt.alpha == TextureAlpha::Cutout) features |= kLitCutout;
          if (gt.alpha == TextureAlpha::GlowMask) features |= kLitGlowMask;
        }
        UseLit(features);
        if (!lit) return;
        glUniform1f(lit->locs.tileM, gt.tileM);
        glUniform2f(lit->locs.uvSpan, gm.uvSpan.x, gm.uvSpan.y);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, gt.id);
      }
      BindInstances(base + i);
      glDrawElementsInstancedBaseVertex(
          GL_TRIANGLES, gm.indexCount, GL_UNSIGNED_INT,
          reinterpret_cast<void*>(static_cast<size_t>(gm.firstIndex) * 4),
          static_cast<GLsizei>(j - i), gm.baseVertex);
      ++st.drawCalls;
      st.instances += static_cast<int>(j - i);
      st.triangles += static_cast<size_t>(gm.indexCount / 3) * (j - i);
      i = j;
    }
  }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() {
  Impl& s = *impl_;
  if (!s.vao) return;
  for (const Impl::LitProgram& p : s.litPrograms)
    if (p.program) glDeleteProgram(p.program);
  glDeleteProgram(s.depthProgram);
  glDeleteProgram(s.skyProgram);
  glDeleteProgram(s.particleProgram);
  glDeleteBuffers(1, &s.vbo);
  glDeleteBuffers(1, &s.ibo);
  glDeleteBuffers(1, &s.instanceVbo);
  glDeleteVertexArrays(1, &s.vao);
  glDeleteVertexArrays(1, &s.emptyVao);
  for (const GpuTexture& t : s.textures)
    if (t.id) glDeleteTextures(1, &t.id);
  s.EnsureShadowMap(0, false);
  if (s.targetFbo) {
    glDeleteFramebuffers(1, &s.targetFbo);
    glDeleteRenderbuffers(1, &s.targetColor);
    glDeleteRenderbuffers(1, &s.targetDepth);
  }
}

bool Renderer::Init(std::string& error) {
  Impl& s = *impl_;
  // The plainest and the fullest lit programs up front, so a shader error shows at start.
  for (uint32_t features : {0u, kLitVariants - 1}) {
    s.LitFor(features);
    if (!s.litPrograms[features].program) {
      error = s.lastShaderError;
      return false;
    }
  }
  s.depthProgram = BuildProgram(kDepthVertexShader, kDepthFragmentShader, error);
  if (!s.depthProgram) return false;
  s.skyProgram = BuildProgram(kSkyVertexShader, kSkyFragmentShader, error);
  if (!s.skyProgram) return false;
  s.particleProgram = BuildProgram(kParticleVertexShader, kParticleFragmentShader, error);
  if (!s.particleProgram) return false;

  auto L = [&](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
  GLuint p = 0;
  s.depthViewProj = L(s.depthProgram, "uViewProj");
  p = s.skyProgram;
  s.sky = {L(p, "uInvViewProj"), L(p, "uCamPos"), L(p, "uTop"),      L(p, "uHorizon"),
           L(p, "uFogColor"),    L(p, "uSunDir"), L(p, "uSunColor"), L(p, "uNight"),
           L(p, "uRotation"),    L(p, "uClouds"), L(p, "uSkyTex")};
  p = s.particleProgram;
  s.part = {L(p, "uViewProj"), L(p, "uCamPos"), L(p, "uTime"),  L(p, "uKind"),
            L(p, "uOrigin"),   L(p, "uArea"),   L(p, "uCount"), L(p, "uPointScale"),
            L(p, "uFogColor"), L(p, "uFog"),    L(p, "uSeed")};

  // Every mesh in one vertex and one index buffer.
  std::vector<Vertex> vAll;
  std::vector<uint32_t> iAll;
  for (int shape = 0; shape <= static_cast<int>(MeshShape::Arrow); ++shape) {
    MeshData d = MakePrimitive(static_cast<MeshShape>(shape));
    s.primitiveMesh[shape] = s.AddMesh(d, vAll, iAll, {1, 1});
  }
  for (const std::string& name : ModelNames()) {
    const Model* m = FindModel(name);
    s.modelFirstMesh[m] = static_cast<uint32_t>(s.meshes.size());
    for (const ModelPart& part : m->parts) s.AddMesh(part.mesh, vAll, iAll, part.uvSpan);
  }
  glGenVertexArrays(1, &s.vao);
  glBindVertexArray(s.vao);
  glGenBuffers(1, &s.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vAll.size() * sizeof(Vertex)), vAll.data(),
               GL_STATIC_DRAW);
  glGenBuffers(1, &s.ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(iAll.size() * 4), iAll.data(),
               GL_STATIC_DRAW);
  const GLsizei vs = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, vs,
                        reinterpret_cast<void*>(offsetof(Vertex, px)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, vs,
                        reinterpret_cast<void*>(offsetof(Vertex, nx)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, vs, reinterpret_cast<void*>(offsetof(Vertex, u)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, vs,
                        reinterpret_cast<void*>(offsetof(Vertex, color)));
  glEnableVertexAttribArray(4);
  glVertexAttribIPointer(4, 4, GL_UNSIGNED_BYTE, vs,
                         reinterpret_cast<void*>(offsetof(Vertex, paint)));
  glGenBuffers(1, &s.instanceVbo);
  glBindBuffer(GL_ARRAY_BUFFER, s.instanceVbo);
  for (int k = 0; k < 8; ++k) {
    glEnableVertexAttribArray(5 + k);
    glVertexAttribDivisor(5 + k, 1);
  }
  glBindVertexArray(0);
  glGenVertexArrays(1, &s.emptyVao);
  s.visitor = [this](GameObject& o) { impl_->Visit(o); };
  (void)p;
  const char* gl = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string name = gl ? gl : "";
  s.softwareGl = name.find("llvmpipe") != std::string::npos ||
                 name.find("softpipe") != std::string::npos ||
                 name.find("swrast") != std::string::npos;
  return true;
}

bool Renderer::softwareRasteriser() const { return impl_->softwareGl; }
void Renderer::SetProfiling(bool on) { impl_->profiling = on; }
float Renderer::renderScale() const { return impl_->renderScale; }

void Renderer::ReportDrawTime(double drawMs, double realTimeS) {
  Impl& s = *impl_;
  // The first second builds shaders and textures: no guide to the steady cost.
  if (!s.softwareGl || realTimeS < 1.0) return;
  s.drawMsAverage =
      s.drawMsAverage == 0 ? drawMs : s.drawMsAverage + (drawMs - s.drawMsAverage) * 0.1;
  if (realTimeS - s.lastScaleChange < 0.5) return;
  // Keep drawing within about 12.5 ms, so with the game frame the whole stays under 16.7 ms.
  // The cost goes with the pixel count (the square of the scale); step up only when the
  // larger scale is predicted to fit with room to spare, so the scale does not see-saw.
  auto rescale = [&](float next) {
    float k = next / s.renderScale;
    s.drawMsAverage *= k * k;
    s.renderScale = next;
    s.lastScaleChange = realTimeS;
  };
  if (s.drawMsAverage > 12.5 && s.renderScale > 0.6f) {
    rescale(std::max(0.6f, s.renderScale - 0.1f));
  } else if (s.renderScale < 1) {
    float next = std::min(1.0f, s.renderScale + 0.05f);
    float k = next / s.renderScale;
    if (s.drawMsAverage * k * k < 11.0) rescale(next);
  }
}

void Renderer::Render(Engine& engine, int width, int height) {
  Impl& s = *impl_;
  RenderStats st;
  Graphics& gfx = engine.graphics();
  const Environment& env = gfx.environment;
  s.engine = &engine;
  s.log = &engine.log();
  s.quality = QualityFor(gfx.qualityLevel());
  s.timeS = engine.time().realtimeSinceStartup();
  s.night = env.name == "Night";
  const bool snowEnv = env.snowing || env.name == "Snow";

  Camera* cam = engine.mainCamera();
  Vec3 camPos{0, 10, -20}, fwd{0, -0.3f, 1}, right{1, 0, 0}, up{0, 1, 0};
  float fov = 60, nearC = 0.3f, farC = 1000;
  if (cam) {
    const Transform& ct = cam->transform();
    camPos = ct.position();
    fwd = ct.forward();
    right = ct.right();
    up = ct.up();
    fov = std::clamp(cam->fieldOfView, 5.0f, 170.0f);
    nearC = std::max(0.01f, cam->nearClip);
    farC = std::max(nearC + 1, cam->farClip);
  } else {
    fwd = fwd.Normalized();
    up = Cross(fwd, right).Normalized();
  }
  float fogEnd = env.fogEnd > env.fogStart ? env.fogEnd : farC;
  s.drawDistance = std::min({s.quality.drawDistanceM, farC, fogEnd});
  farC = std::min(farC, s.drawDistance + 50);
  const float aspect = height > 0 ? static_cast<float>(width) / height : 1.0f;
  Mat4 view = ViewFrom(camPos, right, up, fwd);
  Mat4 proj = Perspective(fov, aspect, nearC, farC);
  Mat4 viewProj = Mul(proj, view);
  FrustumPlanes(viewProj, s.planes);
  s.camPos = camPos;

  // Sun.
  s.haveDirectional = false;
  Vec3 sunDir = env.sunDirection.Normalized();
  Color sunColor{env.sun.r * env.sunIntensity, env.sun.g * env.sunIntensity,
                 env.sun.b * env.sunIntensity, 1};

  // Shadow box around a point ahead of the camera.
  s.shadowsOn = s.quality.shadowMapSize > 0;
  s.shadowFocus = camPos + Vec3{fwd.x, 0, fwd.z}.Normalized() * (s.quality.shadowRangeM * 0.5f);
  s.shadowFocus.y = 0;

  s.instances.clear();
  s.opaque.clear();
  s.transparent.clear();
  s.shadow.clear();
  s.lights.clear();
  s.particles.clear();
  s.culled = 0;
  engine.ForEachObject(s.visitor);
  if (s.haveDirectional) {
    sunDir = s.directionalDir.Normalized();
    sunColor = s.directionalColor;
  }
  if (sunDir.SqrMagnitude() < 1e-6f) sunDir = {0, -1, 0};

  // Lights nearest the camera.
  int lightCount = std::min<int>(static_cast<int>(s.lights.size()),
                                 std::min(s.quality.maxLights, kMaxLightsGpu));
  std::partial_sort(
      s.lights.begin(), s.lights.begin() + lightCount, s.lights.end(),
      [](const GatheredLight& a, const GatheredLight& b) { return a.dist2 < b.dist2; });
  float lightPos[kMaxLightsGpu * 4] = {}, lightColor[kMaxLightsGpu * 4] = {},
                                 lightDir[kMaxLightsGpu * 4] = {};
  for (int i = 0; i < lightCount; ++i) {
    const GatheredLight& l = s.lights[i];
    Vec3 dir = l.dir.Normalized();
    SetRow(lightPos + i * 4, l.pos.x, l.pos.y, l.pos.z, 1.0f / l.range);
    SetRow(lightColor + i * 4, l.color.r, l.color.g, l.color.b, l.spot ? 1.0f : 0.0f);
    SetRow(lightDir + i * 4, dir.x, dir.y, dir.z, l.cosCutoff);
  }
  st.lights = lightCount;

  // Sort: opaque by key (fewest state changes), transparent back to front.
  // Opaque: by key (fewest state changes, huge things last), near to far within a key.
  std::sort(s.opaque.begin(), s.opaque.end(), [](const Item& a, const Item& b) {
    return a.key != b.key ? a.key < b.key : a.dist < b.dist;
  });
  std::sort(s.transparent.begin(), s.transparent.end(),
            [](const Item& a, const Item& b) { return a.dist > b.dist; });
  std::sort(s.shadow.begin(), s.shadow.end(),
            [](const Item& a, const Item& b) { return a.key < b.key; });
  s.upload.clear();
  for (const Item& it : s.opaque) s.upload.push_back(s.instances[it.instance]);
  size_t transparentBase = s.upload.size();
  for (const Item& it : s.transparent) s.upload.push_back(s.instances[it.instance]);
  size_t shadowBase = s.upload.size();
  for (const Item& it : s.shadow) s.upload.push_back(s.instances[it.instance]);
  st.culled = s.culled;
  st.shadowCasters = static_cast<int>(s.shadow.size());

  glBindVertexArray(s.vao);
  glBindBuffer(GL_ARRAY_BUFFER, s.instanceVbo);
  size_t bytes = std::max<size_t>(1, s.upload.size()) * sizeof(InstanceGpu);
  if (bytes > s.instanceCapacity) {
    s.instanceCapacity = bytes * 3 / 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.instanceCapacity), nullptr,
                 GL_STREAM_DRAW);
  } else {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.instanceCapacity), nullptr,
                 GL_STREAM_DRAW);  // orphan
  }
  if (!s.upload.empty())
    glBufferSubData(GL_ARRAY_BUFFER, 0,
                    static_cast<GLsizeiptr>(s.upload.size() * sizeof(InstanceGpu)),
                    s.upload.data());

  // With profiling on, each pass is waited for and timed (the frame report's breakdown).
  using ProfileClock = std::chrono::steady_clock;
  auto mark = [&](double* into) {
    static thread_local ProfileClock::time_point last;
    if (!s.profiling) return;
    glFinish();
    ProfileClock::time_point now = ProfileClock::now();
    if (into) *into = std::chrono::duration<double, std::milli>(now - last).count();
    last = now;
  };
  mark(nullptr);
  // Shadow pass.
  Mat4 shadowVP;
  s.EnsureShadowMap(s.quality.shadowMapSize, s.quality.shadowPcf4);
  if (s.shadowsOn && s.shadowFbo) {
    float range = s.quality.shadowRangeM;
    Vec3 lf = sunDir;
    Vec3 lr = Cross(Vec3::Up(), lf);
    if (lr.SqrMagnitude() < 1e-6f) lr = Vec3::Right();
    lr = lr.Normalized();
    Vec3 lu = Cross(lf, lr).Normalized();
    // Snap the focus to whole texels so shadows do not shimmer as the camera moves.
    float texel = 2 * range / s.quality.shadowMapSize;
    Vec3 f = s.shadowFocus;
    float fx = std::floor(Dot(f, lr) / texel) * texel, fy = std::floor(Dot(f, lu) / texel) * texel,
          fz = Dot(f, lf);
    Vec3 snapped = lr * fx + lu * fy + lf * fz;
    Vec3 eye = snapped - lf * (range * 2);
    Mat4 lview = ViewFrom(eye, lr, lu, lf);
    Mat4 lproj = Ortho(range, range, 0.5f, range * 4);
    shadowVP = Mul(lproj, lview);
    glBindFramebuffer(GL_FRAMEBUFFER, s.shadowFbo);
    glViewport(0, 0, s.shadowSize, s.shadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Only faces towards the sun: half the fill of a closed solid.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(s.depthProgram);
    glUniformMatrix4fv(s.depthViewProj, 1, GL_FALSE, shadowVP.m);
    RenderStats shadowStats;
    s.DrawRuns(s.shadow.data(), s.shadow.size(), shadowBase, false, shadowStats);
    st.drawCalls += shadowStats.drawCalls;
    glDisable(GL_POLYGON_OFFSET_FILL);
  }

  // The 3D view at the render scale (multisampled views stay at full size).
  const float scale = s.quality.adaptiveScale ? s.renderScale : 1.0f;
  const int rw = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int rh = std::max(1, static_cast<int>(std::lround(height * scale)));
  mark(&st.shadowMs);
  GLuint target = s.EnsureTarget(rw, rh, scale < 1 ? 0 : s.quality.msaaSamples,
                                 scale < 1 || s.quality.msaaSamples > 0);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, rw, rh);
  st.renderScale = target ? static_cast<float>(rw) / std::max(1, width) : 1.0f;
  glClearColor(env.fog.r, env.fog.g, env.fog.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // Lit geometry.
  glBindVertexArray(s.vao);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // the view flips handedness (world is left-handed, GL right-handed)
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, s.shadowsOn ? s.shadowTex : 0);
  {
    Impl::FrameUniforms& u = s.frameUniforms;
    u.viewProj = viewProj;
    u.shadowVP = shadowVP;
    u.sunDir = sunDir;
    u.sunColor = sunColor;
    u.ambient = env.ambient;
    u.camPos = camPos;
    u.fog = env.fog;
    u.fogStart = env.fogStart;
    u.fogEnd = std::max(env.fogStart + 1, fogEnd);
    u.lightCount = lightCount;
    std::copy(std::begin(lightPos), std::end(lightPos), u.lightPos);
    std::copy(std::begin(lightColor), std::end(lightColor), u.lightColor);
    std::copy(std::begin(lightDir), std::end(lightDir), u.lightDir);
    u.night = s.night ? 1.0f : 0.0f;
    ++s.frameNumber;
    s.lit = nullptr;
    s.frameFeatures = (s.shadowsOn && s.shadowTex ? kLitShadow : 0) |
                      (lightCount > 0 ? kLitLights : 0) | (s.quality.specular ? kLitSpecular : 0) |
                      (snowEnv ? kLitSnow : 0);
  }
  s.DrawRuns(s.opaque.data(), s.opaque.size(), 0, true, st);
  mark(&st.opaqueMs);
  // Sky.
  Mat4 skyView = ViewFrom({0, 0, 0}, right, up, fwd);
  Mat4 invSky;
  Invert(Mul(proj, skyView), invSky);
  float skyRotation = gfx.skyMaterial ? gfx.skyMaterial->GetFloat("_Rotation") : 0.0f;
  // After the opaque geometry, at the far plane: only uncovered pixels run the sky shader.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glUseProgram(s.skyProgram);
  glUniformMatrix4fv(s.sky.invViewProj, 1, GL_FALSE, invSky.m);
  glUniform3f(s.sky.top, env.skyTop.r, env.skyTop.g, env.skyTop.b);
  glUniform3f(s.sky.horizon, env.skyHorizon.r, env.skyHorizon.g, env.skyHorizon.b);
  glUniform3f(s.sky.fog, env.fog.r, env.fog.g, env.fog.b);
  glUniform3f(s.sky.sunDir, sunDir.x, sunDir.y, sunDir.z);
  glUniform3f(s.sky.sunColor, sunColor.r, sunColor.g, sunColor.b);
  glUniform1f(s.sky.night, s.night ? 1.0f : 0.0f);
  glUniform1f(s.sky.rotation, skyRotation * kDegToRad);
  glUniform1f(s.sky.clouds, s.night || !s.quality.clouds ? 0.0f : (snowEnv ? 0.8f : 0.5f));
  if (!s.skyTexture) s.skyTexture = s.TextureFor("sky", engine.log());
  glUniform1i(s.sky.tex, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s.textures[s.skyTexture].id);
  glBindVertexArray(s.emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++st.drawCalls;
  glBindVertexArray(s.vao);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  s.lit = nullptr;  // the sky's program is bound now

  if (!s.transparent.empty()) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // Back to front: one draw per item keeps the order right.
    for (size_t i = 0; i < s.transparent.size(); ++i) {
      s.DrawRuns(&s.transparent[i], 1, transparentBase + i, true, st);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }

  mark(&st.skyAndTransparentMs);
  // Particles, including the snow of a snowing environment without a snow effect of its own.
  bool haveSnow = false;
  for (const GatheredParticles& p : s.particles) haveSnow |= p.kind == 0;
  if (env.snowing && !haveSnow) s.particles.push_back({0, camPos, {80, 30, 80}, 400, 0});
  if (env.name == "Autumn") s.particles.push_back({4, camPos, {70, 25, 70}, 0, 0});
  if (!s.particles.empty()) {
    glEnable(GL_PROGRAM_POINT_SIZE);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(s.particleProgram);
    glBindVertexArray(s.emptyVao);
    glUniformMatrix4fv(s.part.viewProj, 1, GL_FALSE, viewProj.m);
    glUniform3f(s.part.camPos, camPos.x, camPos.y, camPos.z);
    glUniform3f(s.part.fogColor, env.fog.r, env.fog.g, env.fog.b);
    glUniform2f(s.part.fog, env.fogStart, std::max(env.fogStart + 1, fogEnd));
    glUniform1f(s.part.pointScale, rh / (2 * std::tan(fov * kDegToRad * 0.5f)));
    double gameTime = engine.time().time();
    int seed = 0;
    for (const GatheredParticles& p : s.particles) {
      int count = 0;
      float t = 0;
      switch (p.kind) {
        case 4:  // autumn leaves, a fifth as many as snowflakes
          count = s.quality.snowParticles / 5;
          t = static_cast<float>(std::fmod(s.timeS, 10000.0));
          glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
          break;
        case 0:
          count = s.quality.snowParticles;
          t = static_cast<float>(std::fmod(s.timeS, 10000.0));
          glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
          break;
        case 1:
          count = 64 * std::clamp(static_cast<int>(p.rate), 1, 8);
          t = static_cast<float>(gameTime - p.startedAt);
          glBlendFunc(GL_SRC_ALPHA, GL_ONE);
          break;
        case 2:
          count = 48;
          t = static_cast<float>(gameTime - p.startedAt);
          glBlendFunc(GL_SRC_ALPHA, GL_ONE);
          break;
        default:
          count = 40;
          t = static_cast<float>(gameTime - p.startedAt);
          glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
          break;
      }
      Vec3 area = p.area.SqrMagnitude() > 0 ? p.area : Vec3{10, 10, 10};
      glUniform1f(s.part.time, t);
      glUniform1i(s.part.kind, p.kind);
      glUniform3f(s.part.origin, p.pos.x, p.pos.y, p.pos.z);
      glUniform3f(s.part.area, area.x, area.y, area.z);
      glUniform1i(s.part.count, count);
      glUniform1i(s.part.seed, seed++);
      glDrawArrays(GL_POINTS, 0, count);
      ++st.drawCalls;
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  }
  glBindVertexArray(0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);

  if (target) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    bool same = rw == width && rh == height;
    glBlitFramebuffer(0, 0, rw, rh, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      same ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  mark(&st.particlesAndBlitMs);
  stats_ = st;
}

}  // namespace bl::desktop
