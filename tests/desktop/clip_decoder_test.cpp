// Clips decoded ahead on the decoder's thread must be the clips a plain decode gives, whether
// the game asks for one before the thread reached it, while it decodes it, or after.
#include "desktop/clip_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/asset_dir.h"

namespace bl::desktop {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> ClipNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".ogg") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

void ExpectSameClip(const DecodedClip& got, const DecodedClip& want, const std::string& name) {
  EXPECT_TRUE(got.ok()) << name;
  EXPECT_EQ(got.channels, want.channels) << name;
  EXPECT_EQ(got.rate, want.rate) << name;
  EXPECT_TRUE(got.pcm == want.pcm) << name << ": the samples differ";
}

TEST(ClipDecoder, EveryClipIsTheSameTakenAtOnceOrOnceDecodedAhead) {
  const std::string folder = std::string(rt::AssetDir()) + "/sounds";
  const std::vector<std::string> names = ClipNames(folder);
  ASSERT_GT(names.size(), 3u);
  std::vector<DecodedClip> plain;
  for (const std::string& n : names) plain.push_back(DecodeClipFile(folder + "/" + n + ".ogg"));

  // At once, last name first: the thread has not reached most of them (decoded by the caller)
  // and may be decoding one (waited for).
  {
    ClipDecoder decoder;
    decoder.Start(folder);
    for (size_t i = names.size(); i-- > 0;)
      ExpectSameClip(decoder.Take(names[i]), plain[i], names[i] + " taken at once");
  }
  // Once the thread has decoded them all.
  ClipDecoder decoder;
  decoder.Start(folder);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (decoder.readyCount() < names.size() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(decoder.readyCount(), names.size());
  for (size_t i = 0; i < names.size(); ++i)
    ExpectSameClip(decoder.Take(names[i]), plain[i], names[i] + " decoded ahead");
  EXPECT_EQ(decoder.readyCount(), 0u);
  // A second take decodes it again rather than handing over an emptied clip.
  ExpectSameClip(decoder.Take(names[0]), plain[0], names[0] + " taken twice");
}

TEST(ClipDecoder, AMissingOrDamagedClipComesBackEmpty) {
  const fs::path dir = fs::temp_directory_path() / ("clip_decoder_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "broken.ogg") << "not a vorbis stream";
  std::ofstream(dir / "empty.ogg");
  ClipDecoder decoder;
  decoder.Start(dir.string());
  for (const char* name : {"broken", "empty", "missing"})
    EXPECT_FALSE(decoder.Take(name).ok()) << name;
  decoder.Stop();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bl::desktop
