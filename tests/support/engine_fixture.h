#pragma once
// Headless engine for tests: a Runtime with an in-memory store, stepped frame by frame.
//
//   bl::test::TestEngine eng;
//   auto& obj = eng.CreateObject("Bus");          // into the default test scene, set up at once
//   auto& c = obj.AddComponent<MyComponent>();
//   eng.RunFrame();                                // starts, updates, ...
//   eng.RunSeconds(2);                             // ceil(2 / frame time) frames
//   EXPECT_TRUE(eng.log().Contains("..."));
#include <functional>
#include <string>
#include <string_view>

#include "platform/engine.h"
#include "runtime/memory_store.h"
#include "runtime/os_services.h"
#include "runtime/runtime.h"

namespace bl::test {

inline constexpr std::string_view kTestSceneName = "TestScene";

class TestEngine {
 public:
  explicit TestEngine(double frameSeconds = 1.0 / 60);

  rt::Runtime& runtime() { return runtime_; }
  Engine& engine() { return runtime_; }
  rt::MemoryStore& store() { return *store_; }
  Log& log() { return runtime_.log(); }
  Adverts& adverts() { return runtime_.adverts(); }
  Time& time() { return runtime_.time(); }
  OsServices& os() { return runtime_.os(); }
  // What the game asked of the OS (opened and refused addresses, shares, quit).
  rt::RecordingOsServices& recordedOs() {
    return static_cast<rt::RecordingOsServices&>(runtime_.os());
  }
  Input& input() { return runtime_.input(); }
  SceneManager& scenes() { return runtime_.scenes(); }

  void RunFrame() { runtime_.RunFrame(); }
  void RunFrames(int n);
  // Runs ceil(seconds / frame time) frames (real frames, whatever the time scale).
  void RunSeconds(double seconds);

  // An active object in the default test scene (created on first use, and again after a single
  // load has removed it). Components added to it are set up and enabled at once.
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  Scene& testScene();

  // Registers a scene builder under `name`.
  void RegisterScene(std::string name, std::function<void(Scene&)> builder);
  // Registers and loads it now (set-ups and enables run; starts come with the next frame).
  void BuildScene(std::string name, std::function<void(Scene&)> builder,
                  LoadMode mode = LoadMode::Single);
  // Loads a registered scene now.
  void LoadScene(std::string_view name, LoadMode mode = LoadMode::Single);

  // Log helpers: whether any line contains `fragment`; number of "error: " lines.
  bool LogHas(std::string_view fragment);
  size_t ErrorCount();

 private:
  rt::MemoryStore* store_;
  rt::Runtime runtime_;
};

}  // namespace bl::test
