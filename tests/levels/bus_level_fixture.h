/*
 * Builds a playable level in code and keeps a Ref to the parts a test wants to watch. The
 * constructor hands the engine a scene builder that creates the objects, lets the test's callback
 * add to them, and then runs one frame, so a test body starts with the level already under way.
 * Game_Managar and Player_Bus_Collider receive the same objects the public Refs point to, so what
 * they switch on or off shows up directly through those Refs. The small helpers create further
 * objects or read state back, such as play counts and the bus's freeze flags.
 */
#pragma once
// A small bus level for the stop, checkpoint and control tests: the level manager with its
// panels, one bus with its trigger handler, cameras, HUD and pedals, and the named sound
// objects. Tests add stops, checkpoints and traffic with Spawn (inactive), fill their fields,
// then Activate them so their set-up sees the fields. The physics is real: the bus stands on a
// ground slab, and contact volumes made with Volume are put far from it unless placed.
#include <functional>
#include <map>
#include <string>

#include "levels/game_managar.h"
#include "levels/player_bus_collider.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "presentation/passenger_cams.h"
#include "tests/support/engine_fixture.h"

namespace bl::test {

// These strings are both scene object names and keys of the sounds map, so the spelling must stay
// as it is, odd or not. Build also looks up "Footsteps" here, and dropping that entry would make
// the constructor throw.
inline constexpr const char* kBusSoundNames[] = {
    "Bus_Collision", "Pessenger_entring", "Goto_Destination", "Dropping_Pessengers",
    "GoForNextJob",  "Footsteps",         "GaurdGreetings"};

class BusLevel {
 public:
  // Declared first, so it is destroyed last and the Refs below go away before the engine does.
  TestEngine eng;
  Scene* scene = nullptr;

  Ref<Game_Managar> manager;
  Ref<GameObject> bus;
  Ref<RigidBody> busBody;
  Ref<BoxCollider> busCollider;  // tagged "Player"
  Ref<VehicleController> vehicle;
  Ref<Player_Bus_Collider> handler;
  Ref<Animator> door;
  Ref<AudioSource> doorSound;
  Ref<Animator> body;
  Ref<GameObject> seated;  // first child of "BusCivlians"

  Ref<GameObject> driveCam;
  Ref<FollowCamera> follow;
  Ref<GameObject> camPick, camDrop, endCam;
  Ref<PassengerLerpCam> pickCam;
  Ref<PassengerDropCam> dropCam;

  Ref<GameObject> hud;          // the manager's UIAllControls
  Ref<GameObject> allControls;  // the bus's driving controls, inside the HUD
  Ref<PedalButton> brake, reverse;
  Ref<GameObject> border;
  Ref<Animator> borderAnim;
  Ref<GameObject> fireworks, notice;
  Ref<GameObject> completePanel, failPanel, pausePanel, advertCover, loading, fade, redFade;
  Ref<UiText> chanceText, rewardText;
  Ref<UiImage> leftImage, rightImage;
  Ref<AudioSource> buttonClick, horn;
  Ref<GameObject> levelGroup, startPoint;
  std::map<std::string, Ref<AudioSource>> sounds;

  static Sprite S(const char* name) { return Sprite{name, {64, 64}}; }

  // `prepare` runs inside the scene builder, before any set-up (store values, extra objects).
  explicit BusLevel(std::function<void(BusLevel&, Scene&)> prepare = {}) {
    // The scene pointer is set before Build, and the callback runs after it, so the callback can
    // already use the bus, cameras, HUD and level group through the fixture.
    eng.BuildScene("BusGameScene", [this, prepare](Scene& s) {
      scene = &s;
      Build(s);
      if (prepare) prepare(*this, s);
    });
    eng.RunFrame();  // starts
  }

  // Uses at(), so a mistyped name throws std::out_of_range instead of quietly adding an empty
  // entry to the map.
  AudioSource& Sound(const std::string& name) { return *sounds.at(name); }
  int Plays(const std::string& name) { return sounds.at(name)->playCount(); }

  // Inactive object in the level scene; fill it, then Activate.
  GameObject& Spawn(std::string name, GameObject* parent = nullptr) {
    GameObject& o = scene->CreateObject(std::move(name), parent);
    // Switched off before the caller adds a component, which is what leaves time to fill the
    // fields.
    o.SetActive(false);
    return o;
  }
  static GameObject& Activate(GameObject& o) {
    o.SetActive(true);
    return o;
  }
  // A trigger box with a tag, as the other side of a contact.
  BoxCollider& Volume(std::string name, std::string tag, Vec3 position = {500, -50, 500},
                      Vec3 size = {4, 3, 4}) {
    // Unlike Spawn, the object stays active from the start. The default place is clear of the
    // ground slab, whose x range ends at 200: a 4 m wide box at x 500 spans 498 to 502, and it
    // also lies 50 m below the road surface.
    GameObject& o = scene->CreateObject(std::move(name));
    o.SetTag(std::move(tag));
    o.transform().SetPosition(position);
    auto& box = o.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = size;
    return box;
  }

  // Frozen and Free are not opposites: a bus with just one of the two flags set is neither, so a
  // half-finished freeze or release fails both checks.
  bool Frozen() const { return busBody->isKinematic() && busBody->freezeRotation(); }
  bool Free() const { return !busBody->isKinematic() && !busBody->freezeRotation(); }
  int Chances() const { return manager->chances(); }
  double Now() { return eng.time().time(); }

 private:
  GameObject& Obj(Scene& s, std::string name, GameObject* parent = nullptr, bool active = true) {
    GameObject& o = s.CreateObject(std::move(name), parent);
    if (!active) o.SetActive(false);
    return o;
  }

  // Order matters: the cameras target the bus, and the manager and the trigger handler are given
  // Refs filled in earlier sections, so those sections must run first.
  void Build(Scene& s) {
    GameObject& ground = Obj(s, "Ground");
    // With a height of 1 and its centre at -0.5, the slab's top is at y = 0. It reaches from z
    // -200 to 800 and from x -200 to 200, and a route has to stay inside that.
    ground.transform().SetPosition({0, -0.5f, 300});
    ground.AddComponent<BoxCollider>().size = {400, 1, 1000};

    // Bus.
    GameObject& b = Obj(s, "Bus");
    b.SetTag("Player");
    bus = &b;
    busBody = &b.AddComponent<RigidBody>();
    busBody->massKg = 12000;
    auto& box = b.AddComponent<BoxCollider>();
    box.size = {2.5f, 2.6f, 11.5f};
    // The box spans y 0.6 to 3.2 above the bus origin and 5.75 m to the front and rear. A trigger
    // is therefore touched well before the origin reaches it: one 2 m deep at z 40 is met with the
    // origin near z 33.25.
    box.center = {0, 1.9f, 0};  // clear of the wheels
    busCollider = &box;
    vehicle = &b.AddComponent<VehicleController>();
    vehicle->tuning = VehicleTuning::Bus();
    GameObject& doorObj = Obj(s, "Door", &b);
    door = &doorObj.AddComponent<Animator>();
    doorSound = &doorObj.AddComponent<AudioSource>();
    body = &Obj(s, "Body", &b).AddComponent<Animator>();
    GameObject& civ = Obj(s, "BusCivlians", &b);
    seated = &Obj(s, "SeatedFigures", &civ, false);

    // Cameras.
    GameObject& dc = Obj(s, "DriveCam");
    driveCam = &dc;
    dc.AddComponent<Camera>().depth = 1;
    follow = &dc.AddComponent<FollowCamera>();
    follow->target = &b;
    GameObject& cp = Obj(s, "PessengerCamPick", nullptr, false);
    cp.AddComponent<Camera>().depth = 2;
    // No waypoints are set here; a test that wants the camera to glide fills them in the callback,
    // while the camera object is still inactive.
    pickCam = &cp.AddComponent<PassengerLerpCam>();
    pickCam->Target = &b;
    camPick = &cp;
    GameObject& cd = Obj(s, "PessengerCamDrop", nullptr, false);
    cd.AddComponent<Camera>().depth = 2;
    dropCam = &cd.AddComponent<PassengerDropCam>();
    dropCam->Target = &b;
    camDrop = &cd;
    // A bare object without a Camera, enough for checking whether it was activated.
    endCam = &Obj(s, "CheckpointEndCam", nullptr, false);
    fireworks = &Obj(s, "BusFireworks", &b, false);

    // HUD.
    GameObject& canvas = Obj(s, "Canvas");
    canvas.AddComponent<UiCanvas>();
    GameObject& h = Obj(s, "UIAllControls", &canvas);
    hud = &h;
    GameObject& ctl = Obj(s, "AllControls", &h);
    allControls = &ctl;
    brake = &Obj(s, "BrakePedal", &ctl).AddComponent<PedalButton>();
    reverse = &Obj(s, "ReversePedal", &ctl).AddComponent<PedalButton>();
    reverse->kind = PedalKind::Reverse;
    GameObject& bd = Obj(s, "UiScreenBorder", &canvas);
    border = &bd;
    borderAnim = &bd.AddComponent<Animator>();
    // Half a second each; other animators built here get no states, so a test that depends on
    // their timing must add them.
    borderAnim->AddState("UIBorderIn", 0.5f);
    borderAnim->AddState("UIBorderOut", 0.5f);
    notice = &Obj(s, "CollisionAlertNotice", &canvas, false);
    completePanel = &Obj(s, "LevelCompletePenal", &canvas, false);
    failPanel = &Obj(s, "LevelFailPenal", &canvas, false);
    pausePanel = &Obj(s, "LevelPausePenal", &canvas, false);
    advertCover = &Obj(s, "LoadingAdvertisementPanel", &canvas, false);
    loading = &Obj(s, "Loading", &canvas, false);
    fade = &Obj(s, "CheckpointFadePenal", &canvas, false);
    redFade = &Obj(s, "CollisionRedFade", &canvas, false);
    GameObject& chances = Obj(s, "DamageChance", &h, false);
    chanceText = &Obj(s, "ChanceText", &chances).AddComponent<UiText>();
    auto& total = Obj(s, "TotalChance", &chances).AddComponent<UiText>();
    // A child of the completion panel, so it is hidden until that panel is shown.
    rewardText = &Obj(s, "RewardText", completePanel.get()).AddComponent<UiText>();
    // Loops over the addresses of the two members, so the same pointer both picks the object name
    // and receives the new image.
    for (auto* side : {&leftImage, &rightImage}) {
      GameObject& img = Obj(s, side == &leftImage ? "LeftIndicator" : "RightIndicator", &h);
      *side = &img.AddComponent<UiImage>();
      img.AddComponent<Animator>().SetEnabled(false);
      Obj(s, "Glow", &img, false);
    }

    // Sounds found by name.
    for (const char* name : kBusSoundNames) {
      auto& src = Obj(s, name).AddComponent<AudioSource>();
      sounds[name] = &src;
    }
    // Disabled before playOnEnable is set, so building the scene starts no footsteps; enabling the
    // source later does.
    Sound("Footsteps").SetEnabled(false);
    Sound("Footsteps").loop = true;
    Sound("Footsteps").playOnEnable = true;

    // Level group and start point of level 0 of mode 0.
    levelGroup = &Obj(s, "NightLevel0", nullptr, false);
    GameObject& start = Obj(s, "NightStart0");
    // Slightly above the slab's top at y = 0, so the bus does not start sunk into the ground.
    start.transform().SetPosition({0, 0.1f, 0});
    startPoint = &start;

    // Level manager.
    GameObject& m = Obj(s, "Game_Managar");
    horn = &m.AddComponent<AudioSource>();
    GameObject& click = Obj(s, "ButtonClick");
    buttonClick = &click.AddComponent<AudioSource>();
    auto& gm = m.AddComponent<Game_Managar>();
    manager = &gm;
    gm.LevelCompletePenal = completePanel;
    gm.LevelFailPenal = failPanel;
    gm.LevelPausePenal = pausePanel;
    gm.UIAllControls = hud;
    gm.CheckpointFadePenal = fade;
    gm.LoadingAdvertisementPanel = advertCover;
    gm.Loading = loading;
    // This list and the two below hold one entry, so index 0 is the sole valid choice of bus and
    // level unless a test adds more.
    gm.AllBuses = {bus};
    gm.NightLevels = {levelGroup};
    gm.NightLevelsPos = {startPoint};
    gm.DamageChance = &chances;
    gm.CollisionRedFade = redFade;
    gm.ChanceText = chanceText;
    gm.TotalChance = &total;
    gm.RewardText = rewardText;
    gm.BusHorns = {AudioClip{"horn1", 1}, AudioClip{"horn2", 1}, AudioClip{"horn3", 1}};
    gm.LeftIndicatorBtn = leftImage;
    gm.RightIndicatorBtn = rightImage;
    gm.LeftIndicatorYellow = S("left_yellow");
    gm.RightIndicatorYellow = S("right_yellow");
    gm.LeftIndicatorOrg = S("left_org");
    gm.RightIndicatorOrg = S("right_org");
    gm.ButtonClick = buttonClick;
    gm.NextBtnClip = AudioClip{"next", 0.2f};
    gm.BackBtnClip = AudioClip{"back", 0.2f};
    gm.LevelBtnClip = AudioClip{"level", 0.2f};
    gm.HornSource = horn;
    // Both images begin with the sprites the manager holds as Org, so a change to the yellow ones
    // can be seen.
    leftImage->sprite = gm.LeftIndicatorOrg;
    rightImage->sprite = gm.RightIndicatorOrg;

    // The bus's trigger handler.
    auto& pbc = b.AddComponent<Player_Bus_Collider>();
    handler = &pbc;
    pbc.PessengerCamPick = camPick;
    pbc.PessengerCamDrop = camDrop;
    pbc.CheckpointEndCam = endCam;
    pbc.DriveCam = driveCam;
    pbc.AllControls = allControls;
    pbc.UiScreenBorder = border;
    pbc.BusFireworks = fireworks;
    pbc.CollisionAlertNotice = notice;
    pbc.BusDoor = door;
    pbc.BusBody = body;
    pbc.BreakBtn = brake;
    pbc.ReverseBtn = reverse;
  }
};

}  // namespace bl::test
