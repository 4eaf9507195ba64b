/*
 * Builds a runtime on an in-memory store with a fixed frame length and steps it by hand, so tests
 * do not depend on the real clock. The runtime owns the store, while the fixture keeps a plain
 * pointer to it for tests to read and write. Scenes can be loaded at once, but starts and updates
 * happen only when frames are run.
 */
#include "tests/support/engine_fixture.h"

#include <cmath>
#include <memory>

namespace bl::test {

namespace {

// The raw pointer is taken before ownership moves into the config, after which the local pointer
// is empty.
rt::RuntimeConfig MakeConfig(double frameSeconds, rt::MemoryStore*& storeOut) {
  rt::RuntimeConfig config;
  auto store = std::make_unique<rt::MemoryStore>();
  storeOut = store.get();
  config.store = std::move(store);
  config.fixedFrameSeconds = frameSeconds;
  return config;
}

}  // namespace

// MakeConfig fills store_ while runtime_ is being initialised, so store_ must stay declared before
// runtime_.
TestEngine::TestEngine(double frameSeconds) : runtime_(MakeConfig(frameSeconds, store_)) {}

void TestEngine::RunFrames(int n) {
  for (int i = 0; i < n; ++i) runtime_.RunFrame();
}

void TestEngine::RunSeconds(double seconds) {
  // The tiny subtraction stops rounding from adding a frame: a quotient a hair above 120 still
  // gives 120, not 121. Zero or negative seconds run no frames.
  const double frames = std::ceil(seconds / runtime_.fixedFrameSeconds() - 1e-9);
  RunFrames(frames > 0 ? static_cast<int>(frames) : 0);
}

Scene& TestEngine::testScene() {
  // Looked up on each call, because a single load may have removed the scene since the last one.
  if (Scene* s = runtime_.loadedScene(kTestSceneName)) return *s;
  return runtime_.CreateEmptyScene(std::string(kTestSceneName));
}

GameObject& TestEngine::CreateObject(std::string name, GameObject* parent) {
  // A child goes into its parent's scene, which need not be the test scene.
  if (parent) return parent->scene().CreateObject(std::move(name), parent);
  return testScene().CreateObject(std::move(name));
}

void TestEngine::RegisterScene(std::string name, std::function<void(Scene&)> builder) {
  runtime_.RegisterScene(std::move(name), std::move(builder));
}

void TestEngine::BuildScene(std::string name, std::function<void(Scene&)> builder, LoadMode mode) {
  // The name is copied here, not moved, because the load below still needs it.
  runtime_.RegisterScene(name, std::move(builder));
  runtime_.LoadSceneNow(name, mode);
}

void TestEngine::LoadScene(std::string_view name, LoadMode mode) {
  runtime_.LoadSceneNow(name, mode);
}

bool TestEngine::LogHas(std::string_view fragment) {
  for (const auto& line : runtime_.log().lines())
    if (line.find(fragment) != std::string::npos) return true;
  return false;
}

size_t TestEngine::ErrorCount() {
  size_t n = 0;
  // Matching at position 0 counts only lines that begin with the prefix, not those that mention it
  // further on.
  for (const auto& line : runtime_.log().lines()) n += line.rfind("error: ", 0) == 0;
  return n;
}

}  // namespace bl::test
