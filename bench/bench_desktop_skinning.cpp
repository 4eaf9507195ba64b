// Posing the skinned people of a frame on the processor: a crowd of 40 figures (the most a stop
// scene shows) walking, standing and waving, each sampled from its clips and skinned into the
// vertices the renderer uploads. Drawing them is not included (the frame report has it).
//
// Target: under 1 ms a frame for the 40, a small part of quality 0's 8.3 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/gltf_model.h"
#include "desktop/model_motion.h"
#include "desktop/model_skin.h"

namespace bl::desktop {
namespace {

constexpr int kCrowd = 40;

std::vector<Model> People() {
  std::vector<Model> out;
  for (const ModelFileEntry& e : ModelFileEntries()) {
    if (e.requiredClips.empty() || std::string(e.name) == "passenger") continue;
    Model m;
    std::string error;
    if (LoadGltfModel(std::string(BL_SOURCE_DIR) + "/assets/models/" + e.file, e, m, error))
      out.push_back(std::move(m));
  }
  return out;
}

void BM_PoseAndSkinACrowd(benchmark::State& state) {
  const std::vector<Model> people = People();
  if (people.empty()) {
    state.SkipWithError("no people models");
    return;
  }
  size_t most = 0;
  for (const Model& m : people) most = std::max(most, m.skin->bind.size());
  std::vector<Vertex> out(most);
  SkinScratch scratch;
  float t = 0;
  size_t vertices = 0;
  for (auto _ : state) {
    t += 1.0f / 60;
    vertices = 0;
    for (int i = 0; i < kCrowd; ++i) {
      const Model& m = people[i % people.size()];
      MotionInputs in;
      in.gameTimeS = t;
      in.walk = i % 3 == 0 ? 1.0f : 0.0f;  // a third walking, a few waving, the rest standing
      in.walkPhase = t * 6.28f + i;
      in.wave = i % 7 == 0 ? 1.0f : 0.0f;
      PoseFromMotion(*m.skin, in, static_cast<float>(i), scratch);
      SkinVertices(*m.skin, scratch.matrices, out.data());
      vertices += m.skin->bind.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_PoseAndSkinACrowd)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bl::desktop
