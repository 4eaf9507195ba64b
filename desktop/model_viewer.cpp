#include "desktop/model_viewer.h"

#include <algorithm>
#include <cmath>

#include "desktop/models.h"
#include "platform/animation.h"
#include "platform/render.h"

namespace bl::desktop {

namespace {

// Turns the model and keeps the camera framing it (models are read when the window opens, so
// the size is known from the first frame on, not when the scene is built).
class Turntable : public Component {
 public:
  std::string model;
  Ref<GameObject> camera;
  void OnUpdate() override {
    GameObject& o = gameObject();
    const float dt = engine().time().deltaTime();
    angle_ += 12 * dt;
    // Figures show each clip in turn: 5 s walking, then waving, then standing.
    static constexpr const char* kClips[] = {"Walk", "Wave", "Idle"};
    clipS_ += dt;
    const int clip = static_cast<int>(clipS_ / 5) % 3;
    if (clip != clip_) {
      clip_ = clip;
      if (auto* anim = o.GetComponent<Animator>()) anim->Play(kClips[clip]);
    }
    o.transform().SetLocalRotation(Quat::AngleAxis(angle_, Vec3::Up()));
    const Model* m = FindModel(model);
    if (!m || !camera) return;
    // Framed on its reach: a waving figure's hand stays in the picture.
    const BoundSphere s = CullSphere(*m);
    const float r = std::max(0.5f, s.radius);
    const Vec3 c = o.transform().position() + Vec3{0, s.centre.y, 0};
    const Vec3 eye = c + Vec3{0.75f, 0.42f, 1}.Normalized() * (std::max(3.2f, r * 2.6f));
    camera->transform().SetPosition(eye);
    camera->transform().SetRotation(Quat::LookRotation(c - eye));
  }

 private:
  float angle_ = 190;  // the right side, doors and all, turning towards the front
  float clipS_ = 0;
  int clip_ = 0;  // the Walk it starts with
};

}  // namespace

void BuildModelViewer(Scene& scene, const std::string& name) {
  GameObject& root = scene.CreateObject("ModelViewer");
  Environment env;
  env.name = "Day";
  env.skyTop = {0.42f, 0.62f, 0.95f, 1};
  env.skyHorizon = {0.8f, 0.88f, 0.97f, 1};
  env.fog = env.skyHorizon;
  env.fogStart = 300;
  env.fogEnd = 900;
  env.sunDirection = {-0.45f, -1.0f, -0.35f};
  env.ambient = {0.42f, 0.43f, 0.48f, 1};
  root.engine().graphics().environment = env;
  root.engine().graphics().SetQualityLevel(2);

  GameObject& sun = scene.CreateObject("ViewerSun", &root);
  sun.transform().SetRotation(Quat::LookRotation(env.sunDirection));
  auto& light = sun.AddComponent<Light>();
  light.type = LightType::Directional;

  GameObject& floor = scene.CreateObject("ViewerFloor", &root);
  floor.transform().SetLocalPosition({0, -0.5f, 0});
  auto& fr = floor.AddComponent<MeshRenderer>();
  fr.shape = MeshShape::Box;
  fr.size = {200, 1, 200};
  fr.SetMaterial(MakeMaterial("ViewerFloor", {0.55f, 0.57f, 0.6f, 1}, "concrete"));
  GameObject& plinth = scene.CreateObject("Plinth", &root);
  plinth.transform().SetLocalPosition({0, 0.1f, 0});
  auto& pr = plinth.AddComponent<MeshRenderer>();
  pr.shape = MeshShape::Cylinder;
  pr.size = {24, 0.2f, 24};
  pr.SetMaterial(MakeMaterial("Plinth", {0.85f, 0.85f, 0.88f, 1}));

  GameObject& cam = scene.CreateObject("ViewerCamera", &root);
  cam.AddComponent<Camera>().fieldOfView = 40;
  GameObject& shown = scene.CreateObject("Shown", &root);
  shown.transform().SetLocalPosition({0, 0.2f, 0});
  auto& r = shown.AddComponent<MeshRenderer>();
  r.shape = MeshShape::Model;
  r.model = name;
  auto& anim = shown.AddComponent<Animator>();
  anim.AddState("Walk", 1.0f, true);
  anim.AddState("Wave", 1.2f, true);
  anim.AddState("Idle", 4.0f, true);
  anim.Play("Walk");
  auto& t = shown.AddComponent<Turntable>();
  t.model = name;
  t.camera = &cam;
}

}  // namespace bl::desktop
