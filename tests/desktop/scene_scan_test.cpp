// The window's one walk a frame: what it finds must be what a full walk of the scenes finds,
// however the scenes changed since the last one, and it may skip walking only when nothing did.
#include "desktop/scene_scan.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/ui.h"
#include "runtime/runtime.h"
#include "scenes/autopilot.h"
#include "scenes/game_scenes.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

// Checks the lists SceneScan keeps between frames against a brute-force walk. FullWalk gathers a
// Found from the engine's objects, and the scan's two lists must equal it. One test applies a
// chain of changes to a small hand-built scene; the other lets the autopilot drive a level and
// compares after every frame. In both, the engine runs its frame before the scan updates, and the
// scan's walk count shows whether it skipped work.
struct Found {
  std::vector<AudioSource*> sources;
  std::vector<std::pair<int, GameObject*>> canvases;
};

// What the sound, the captions and the UI pass each used to find with a walk of their own.
Found FullWalk(Engine& engine) {
  Found f;
  engine.ForEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    // Looks at every component because one object can hold several sources, as Bus does below; a
    // canvas is looked up once per object.
    for (const auto& c : o.components())
      if (auto* s = dynamic_cast<AudioSource*>(c.get()); s && s->enabled()) f.sources.push_back(s);
    if (auto* c = o.GetComponent<UiCanvas>(); c && c->enabled())
      f.canvases.emplace_back(c->sortOrder, &o);
  });
  return f;
}

void ExpectSame(SceneScan& scan, Engine& engine, const std::string& what) {
  // Vector equality compares order too, so the scan must list objects in the order ForEachObject
  // visits them.
  const Found want = FullWalk(engine);
  EXPECT_EQ(scan.audioSources(), want.sources) << what;
  EXPECT_EQ(scan.canvases(), want.canvases) << what;
}

TEST(SceneScan, FindsWhatAFullWalkFindsAfterEveryKindOfChange) {
  test::TestEngine eng;
  GameObject& bus = eng.CreateObject("Bus");
  bus.AddComponent<AudioSource>();
  AudioSource& horn = bus.AddComponent<AudioSource>();
  GameObject& door = eng.CreateObject("Door", &bus);
  AudioSource& chime = door.AddComponent<AudioSource>();
  GameObject& hud = eng.CreateObject("Hud");
  UiCanvas& canvas = hud.AddComponent<UiCanvas>();
  GameObject& shelf = eng.CreateObject("Shelf");
  shelf.SetActive(false);
  GameObject* spare = nullptr;
  eng.RunFrame();

  SceneScan scan;
  scan.Update(eng.engine());
  ExpectSame(scan, eng.engine(), "first walk");
  // Two sources on Bus and one on Door. Without these counts, two empty lists would also agree.
  ASSERT_EQ(scan.audioSources().size(), 3u);
  ASSERT_EQ(scan.canvases().size(), 1u);

  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  // The steps run in order on one scene and build on each other: most switches are undone by the
  // next entry, and "an object destroyed" needs the spare that an earlier entry created.
  const Change changes[] = {
      {"a source switched off", [&] { horn.SetEnabled(false); }},
      {"and on again", [&] { horn.SetEnabled(true); }},
      {"a parent made inactive", [&] { bus.SetActive(false); }},
      {"and active again", [&] { bus.SetActive(true); }},
      {"a child moved under an inactive object", [&] { door.SetParent(&shelf); }},
      {"and back", [&] { door.SetParent(&bus); }},
      {"a canvas switched off", [&] { canvas.SetEnabled(false); }},
      {"and on", [&] { canvas.SetEnabled(true); }},
      {"a new object with a source",
       [&] {
         spare = &eng.CreateObject("Spare", &hud);
         spare->AddComponent<AudioSource>();
       }},
      {"a source removed", [&] { Destroy(&chime); }},
      {"an object destroyed", [&] { Destroy(spare); }},
      {"a canvas added to a live object", [&] { bus.AddComponent<UiCanvas>().sortOrder = 3; }},
  };
  for (const Change& c : changes) {
    c.apply();
    eng.RunFrame();
    scan.Update(eng.engine());
    ExpectSame(scan, eng.engine(), c.what);
  }

  // Nothing changed: the lists stand without a walk.
  const uint64_t walks = scan.walks();
  // Three frames pass with a single update after them, and the walk count must still be the one
  // taken after the last change.
  eng.RunFrames(3);
  scan.Update(eng.engine());
  EXPECT_EQ(scan.walks(), walks);
  ExpectSame(scan, eng.engine(), "an unchanged frame");
}

// A whole level, its scene loads, passengers, cut-scenes and panels included.
TEST(SceneScan, MatchesAFullWalkInEveryFrameOfALevel) {
  rt::Runtime runtime;
  scenes::RegisterGameScenes(runtime);
  runtime.store().SetInt(keys::Mode, keys::kBusModeDay);
  runtime.store().SetInt(keys::MyLevel, 0);
  scene_flow::LoadBusLevel(runtime, keys::kBusModeDay);
  scenes::Autopilot autopilot(runtime);
  SceneScan scan;
  int mismatches = 0, frames = 0;
  // Stops when NextBtn appears or after 60 * 90 = 5400 frames, whichever comes first.
  for (; frames < 60 * 90 && !runtime.Find("NextBtn"); ++frames) {
    autopilot.Tick();
    runtime.RunFrame();
    scan.Update(runtime);
    const Found want = FullWalk(runtime);
    if (scan.audioSources() != want.sources || scan.canvases() != want.canvases) {
      // Reports only the first three differing frames, while the count goes on for the check
      // below.
      if (++mismatches < 4) ADD_FAILURE() << "frame " << frames << " differs";
    }
  }
  EXPECT_EQ(mismatches, 0);
  // With all 5400 frames run, at most 2699 walks pass.
  EXPECT_LT(scan.walks(), static_cast<uint64_t>(frames) / 2)
      << "most frames of a level change nothing the walk finds";
}

}  // namespace
}  // namespace bl::desktop
