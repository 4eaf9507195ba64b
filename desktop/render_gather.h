#pragma once
// Fills the frame's draw lists (render_frame.h): instances of every live MeshRenderer in view or
// casting a shadow, lights whose reach is in view, particle effects. The live ones are found by
// a walk of the loaded scenes, kept while the runtime reports no component started or stopped
// being live and nothing moved in the tree. Keeps per-renderer look-ups (model, texture, wheel
// roll) between frames, by handle.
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
  void Visit(GameObject& o);  // lists the object's live renderers, lights and effects
  void AddRenderer(GameObject& o, MeshRenderer& r);
  void AddLight(GameObject& o, Light& l);
  void AddParticles(GameObject& o, ParticleEffect& p);

  std::vector<CacheEntry> cache;                     // by MeshRenderer handle index
  std::set<std::string, std::less<>> unknownModels;  // each reported once
  std::vector<Animator*> animScratch;
  SkinScratch skinScratch;
  std::function<void(GameObject&)> visitor_;
  enum class Kind : uint8_t { Renderer, Light, Particles };
  struct LiveEntry {
    GameObject* object;
    Component* component;
    Kind kind;
  };
  std::vector<LiveEntry> live_;  // in hierarchy order
  const Engine* listed_ = nullptr;
  uint64_t listedAt_ = 0;  // the runtime's live changes when listed
  FrameView* frame_ = nullptr;
  RenderResources* res_ = nullptr;
};

}  // namespace bl::desktop
