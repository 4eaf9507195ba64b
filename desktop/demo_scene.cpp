/*
 * Builds a small playable scene in code and wires its one working button to the bus doors.
 * BuildDemoScene sets the environment, then places ground, buildings, models, light, camera and UI
 * through three helpers that each create an object and its main component. DemoState sits on the
 * root object and joins the UI to the scene: the button's listener calls Press, which plays a door
 * state and rewrites the counter text. The door and the text must exist before the state is given
 * them, so the wiring comes last.
 */
#include "desktop/demo_scene.h"

#include <string>

#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "runtime/vehicle_setup.h"

namespace bl::desktop {

void DemoState::Press() {
  ++presses;
  // The count is raised first, so odd presses open and even ones close: press 1 opens, press 2
  // closes. Both names must match the states BuildDemoScene adds to the door's animator. Without a
  // door or a text the presses are still counted.
  if (door) door->Play(presses % 2 ? "Bus1DoorOpen" : "Bus1DoorClose");
  if (count) count->text = "Presses: " + std::to_string(presses);
}

namespace {

// Callers pass the centre of the box as pos, so a box standing on the ground needs half its height
// as y. The collider, when wanted, gets the same size as the visible box.
GameObject& Solid(Scene& scene, const char* name, Vec3 pos, Vec3 size, MaterialRef m,
                  bool collide) {
  GameObject& o = scene.CreateObject(name);
  o.transform().SetLocalPosition(pos);
  auto& r = o.AddComponent<MeshRenderer>();
  r.shape = MeshShape::Box;
  r.size = size;
  r.SetMaterial(std::move(m));
  if (collide) o.AddComponent<BoxCollider>().size = size;
  return o;
}

GameObject& ModelAt(Scene& scene, GameObject* parent, const char* name, const char* model, Vec3 pos,
                    float yaw) {
  GameObject& o = scene.CreateObject(name, parent);
  o.transform().SetLocalPosition(pos);
  o.transform().SetLocalRotation(Quat::AngleAxis(yaw, Vec3::Up()));
  auto& r = o.AddComponent<MeshRenderer>();
  r.shape = MeshShape::Model;
  r.model = model;
  return o;
}

// With anchors and pivot all at zero, r is read from the parent's lower-left corner: x and y place
// the object's own lower-left corner, width and height its size.
UiRect& UiObject(Scene& scene, GameObject* parent, const char* name, Rect r) {
  GameObject& o = scene.CreateObject(name, parent);
  auto& rect = o.AddComponent<UiRect>();
  rect.anchorMin = rect.anchorMax = {0, 0};
  rect.pivot = {0, 0};
  rect.anchoredPosition = {r.x, r.y};
  rect.sizeDelta = {r.width, r.height};
  return rect;
}

}  // namespace

void BuildDemoScene(Scene& scene) {
  GameObject& root = scene.CreateObject("DemoRoot");
  Engine& engine = root.engine();
  Environment env;
  env.name = "Day";
  env.skyTop = {0.25f, 0.5f, 0.9f, 1};
  env.skyHorizon = {0.7f, 0.82f, 0.95f, 1};
  // Fog in the horizon's colour lets far objects fade into the sky instead of standing out against
  // it.
  env.fog = env.skyHorizon;
  env.fogStart = 120;
  env.fogEnd = 420;
  env.sunDirection = {-0.5f, -1.0f, 0.35f};
  engine.graphics().environment = env;
  engine.graphics().SetQualityLevel(1);

  // One unit thick and centred at -0.5, the slab has its top at height 0. The road's top lies at
  // 0.02 and the centre line's at 0.03, so the surfaces do not flicker through each other.
  Solid(scene, "Ground", {0, -0.5f, 0}, {400, 1, 400},
        MakeMaterial("Ground", {0.3f, 0.55f, 0.25f, 1}, "grass"), true);
  Solid(scene, "Road", {0, 0.01f, 0}, {14, 0.02f, 400},
        MakeMaterial("Road", {0.25f, 0.25f, 0.27f, 1}, "asphalt"), false);
  auto dashes = MakeMaterial("CentreLine", {0.95f, 0.95f, 0.9f, 1}, "dashes");
  // One repeat for each 6 units of the 400 unit length, about 67 dashes.
  dashes->mainTextureScale = {1, 400 / 6.0f};
  Solid(scene, "CentreLine", {0, 0.025f, 0}, {0.25f, 0.01f, 400}, dashes, false);
  auto walls = MakeMaterial("Walls", {0.8f, 0.75f, 0.68f, 1}, "windows");
  for (int i = 0; i < 6; ++i) {
    // Heights run 12, 20, 28 and start again; for i = 4, z is 60 and h is 20.
    float z = -60 + i * 30.0f, h = 12 + (i % 3) * 8.0f;
    Solid(scene, "Building", {-22, h / 2, z}, {14, h, 20}, walls, true);
    // The right row is 4 taller, so its centre rises by 2 to keep the base at 0.
    Solid(scene, "Building", {24, h / 2 + 2, z + 12}, {12, h + 4, 18}, walls, true);
  }
  for (int i = 0; i < 8; ++i) {
    // Odd i gives a tree on the right, even i a pine on the left; i = 3 stands at x 11, z -4,
    // turned by 120 degrees.
    ModelAt(scene, nullptr, "Tree", i % 2 ? "tree" : "pine",
            {i % 2 ? 11.0f : -11.0f, 0, -40 + i * 12.0f}, i * 40.0f);
  }
  ModelAt(scene, nullptr, "StreetLight", "streetlight", {8.5f, 0, 14}, 0);
  ModelAt(scene, nullptr, "BusStop", "bus_stop", {9.5f, 0, 4}, -90);
  ModelAt(scene, nullptr, "StopMarking", "stop_marking", {4.5f, 0, 2}, 0);
  ModelAt(scene, nullptr, "Marker", "marker", {4.5f, 2.5f, 6}, 0);

  // The bus, drivable with the keyboard.
  GameObject& bus = ModelAt(scene, nullptr, "Bus", "bus", {3.5f, 0.05f, 0}, 0);
  bus.GetComponent<MeshRenderer>()->SetMaterial(
      MakeMaterial("BusPaint", kDemoBusColor, "livery_stripe"));
  bus.SetTag("Player");
  rt::AddVehicle(bus, VehicleTuning::Bus(), true);
  GameObject& doorObj = scene.CreateObject("BusDoor", &bus);
  auto& door = doorObj.AddComponent<Animator>();
  door.AddState("Bus1DoorOpen", 1.0f);
  door.AddState("Bus1DoorClose", 1.0f);

  GameObject& walker = ModelAt(scene, nullptr, "Passenger", "passenger", {7.5f, 0.12f, 8}, 200);
  auto& walk = walker.AddComponent<Animator>();
  walk.AddState("Walk", 1.0f, true);
  walk.defaultState = "Walk";
  GameObject& guard = ModelAt(scene, nullptr, "Guard", "guard", {-8, 0.12f, 16}, 160);
  auto& wave = guard.AddComponent<Animator>();
  wave.AddState("Wave", 2.0f, true);
  wave.defaultState = "Wave";

  GameObject& sun = scene.CreateObject("Sun");
  // The light takes the environment's sun direction, so the two agree.
  sun.transform().SetRotation(Quat::LookRotation(env.sunDirection));
  auto& light = sun.AddComponent<Light>();
  light.type = LightType::Directional;

  GameObject& camObj = scene.CreateObject("DemoCamera");
  camObj.transform().SetPosition({12, 5, -14});
  camObj.transform().LookAt({3, 1.5f, 1});
  camObj.AddComponent<Camera>().fieldOfView = 55;

  // UI.
  GameObject& canvasObj = scene.CreateObject("DemoCanvas");
  canvasObj.AddComponent<UiCanvas>();
  canvasObj.AddComponent<UiRect>().Fill();
  UiRect& button = UiObject(scene, &canvasObj, "DemoButton", kDemoButtonRect);
  auto& img = button.gameObject().AddComponent<UiImage>();
  img.color = kDemoButtonColor;
  auto& btn = button.gameObject().AddComponent<UiButton>();
  UiRect& label = UiObject(scene, &button.gameObject(), "DemoButtonText",
                           {0, 0, kDemoButtonRect.width, kDemoButtonRect.height});
  label.Fill();
  auto& lt = label.gameObject().AddComponent<UiText>();
  lt.text = "DOORS";
  lt.fontSize = 56;
  lt.bold = true;
  UiRect& coin = UiObject(scene, &canvasObj, "Coin", {40, 940, 90, 90});
  auto& ci = coin.gameObject().AddComponent<UiImage>();
  ci.sprite.name = "coin";
  ci.sprite.icon = SpriteIcon::Coin;
  ci.color = {1, 0.8f, 0.1f, 1};
  UiRect& countRect = UiObject(scene, &canvasObj, "DemoCount", {150, 940, 500, 90});
  auto& ct = countRect.gameObject().AddComponent<UiText>();
  ct.text = "Presses: 0";
  ct.fontSize = 48;
  ct.align = TextAlign::MiddleLeft;
  for (int i = 0; i < 3; ++i) {
    // The stars start at x 760, 900 and 1040; at 120 wide they leave gaps of 20.
    UiRect& star = UiObject(scene, &canvasObj, "Star", {760.0f + i * 140, 930, 120, 120});
    auto& si = star.gameObject().AddComponent<UiImage>();
    si.sprite.name = "star";
    si.sprite.icon = SpriteIcon::Star;
    si.color = {1, 0.85f, 0.2f, 1};
  }
  UiRect& pause = UiObject(scene, &canvasObj, "Pause", {1780, 940, 100, 100});
  {
    Sprite& ps = pause.gameObject().AddComponent<UiImage>().sprite;
    ps.name = "pause";
    ps.icon = SpriteIcon::Pause;
  }
  pause.gameObject().AddComponent<UiButton>();

  auto& state = root.AddComponent<DemoState>();
  state.door = &door;
  state.count = &ct;
  // The listener holds a Ref and tests it on each press, which a plain pointer to the component
  // would not allow.
  Ref<DemoState> stateRef(&state);
  btn.AddListener([stateRef] {
    if (stateRef) stateRef->Press();
  });
}

}  // namespace bl::desktop
