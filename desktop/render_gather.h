#pragma once
// Walks the loaded scenes once a frame and fills the frame's draw lists (render_frame.h):
// instances of every live MeshRenderer in view or casting a shadow, lights whose reach is in
// view, particle effects. Keeps per-renderer look-ups (model, texture, wheel roll) between
// frames, by handle.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "desktop/model_skin.h"
#include "desktop/render_frame.h"
#include "platform/animation.h"

namespace bl::desktop {

class SceneGather {
 public:
  SceneGather();
  SceneGather(const SceneGather&) = delete;
  SceneGather& operator=(const SceneGather&) = delete;
  // Needs the frame's camera, planes, quality and shadow focus set.
  void Gather(Engine& engine, FrameView& frame, RenderResources& res);

 private:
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
    std::string signName;  // the destination sign's texture (materials[2], or "no service")
    uint32_t signTexture = 0;
  };
  CacheEntry& CacheFor(const MeshRenderer& r);
  void Visit(GameObject& o);
  void AddRenderer(GameObject& o, MeshRenderer& r);
  void AddLight(GameObject& o, Light& l);
  void AddParticles(GameObject& o, ParticleEffect& p);

  std::vector<CacheEntry> cache;                     // by MeshRenderer handle index
  std::set<std::string, std::less<>> unknownModels;  // each reported once
  std::vector<Animator*> animScratch;
  SkinScratch skinScratch;
  std::function<void(GameObject&)> visitor_;
  FrameView* frame_ = nullptr;
  RenderResources* res_ = nullptr;
};

}  // namespace bl::desktop
