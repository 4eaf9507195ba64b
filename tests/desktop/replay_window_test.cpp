// A recorded run shown in the window: the program plays it back with its caption, and the
// ghost of a best run is drawn on the road ahead of a bus that stands still.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/desktop/xvfb.h"

namespace bl::desktop {
namespace {

int Busline(const std::string& args, std::string* out = nullptr) {
  const std::string cmd = std::string(BL_BINARY_DIR) + "/busline " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
    if (out) out->append(buf.data(), n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  bool Load(const std::string& path) {
    int c = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &c, 3);
    if (!data) return false;
    rgb.assign(data, data + static_cast<size_t>(w) * h * 3);
    stbi_image_free(data);
    return true;
  }
  // Pixels in the box (fractions of the picture) for which `pred(r, g, b)` holds.
  template <class P>
  int Count(float x0, float y0, float x1, float y1, P pred) const {
    int n = 0;
    for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
      for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x) {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        n += pred(p[0], p[1], p[2]);
      }
    return n;
  }
};

class ReplayWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!display_.Start(why)) GTEST_SKIP() << why;
    dir_ = std::filesystem::temp_directory_path() /
           ("busline-replay-window-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // Two screenshots are compared pixel for pixel: a busy machine must not draw one of them at a
    // reduced 3D scale.
    ::setenv("BL_RENDER_SCALE", "1", 1);
  }
  void TearDown() override {
    ::unsetenv("BL_RENDER_SCALE");
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& leaf) const { return (dir_ / leaf).string(); }

  test::XvfbDisplay display_;
  std::filesystem::path dir_;
};

TEST_F(ReplayWindow, ARecordedRunPlaysBackWithItsCaption) {
  std::string out;
  ASSERT_EQ(Busline("--headless --autopilot --play bus:1:0 --store " + Path("s.db") +
                        " --record-replay " + Path("run.blreplay"),
                    &out),
            0)
      << out;
  out.clear();
  ASSERT_EQ(Busline("--store " + Path("w.db") + " --replay " + Path("run.blreplay") +
                        " --screenshot " + Path("replay.png") + " --after 8",
                    &out),
            0)
      << out;
  Image img;
  ASSERT_TRUE(img.Load(Path("replay.png")));
  // The caption's yellow letters up under the indicator cluster.
  const int caption = img.Count(0.15f, 0.16f, 0.85f, 0.23f, [](int r, int g, int b) {
    return r > 220 && g > 200 && b > 80 && b < 170;
  });
  EXPECT_GT(caption, 300) << "no replay caption";
  // The level is drawn behind it: the picture is no blank screen. Grey road, or road under the
  // green flash of a passed checkpoint.
  const int road = img.Count(0.3f, 0.55f, 0.7f, 0.8f, [](int r, int g, int b) {
    return std::max({r, g, b}) - std::min({r, g, b}) < 40 && r > 30 && r < 140;
  });
  EXPECT_GT(road, 2000) << "no road under the replay";
  // It played on a store of its own: watching paid nothing.
  out.clear();
  Busline("store get TotalCoins --store " + Path("w.db"), &out);
  EXPECT_EQ(out.find("TotalCoins int 319"), std::string::npos) << out;
}

// Plays a level in the window with the screenshot taken `after` seconds in; once the level has
// started, C steps the follow camera to its high framing, which sees over the bus to the road
// ahead. Returns the exit code.
int PlayLookingAhead(const std::string& args, double after, std::string* out) {
  // Line-buffered, so the level's start is seen while the game runs.
  const std::string cmd = "stdbuf -oL " + std::string(BL_BINARY_DIR) + "/busline " + args +
                          " --after " + std::to_string(after) + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::array<char, 4096> line;
  bool pressed = false;
  while (fgets(line.data(), line.size(), p)) {
    out->append(line.data());
    if (!pressed && std::string(line.data()).rfind("Mode:", 0) == 0) {
      pressed = true;
      std::system(
          "sleep 1; w=$(xdotool search --onlyvisible --name Busline | head -1); "
          "xdotool windowfocus $w key c");
    }
  }
  const int status = pclose(p);
  if (!pressed) out->append("(the level never started)\n");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ReplayWindow, TheGhostOfTheBestRunIsDrawnOnTheRoadAheadOfABusThatStandsStill) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  std::string out;
  // The autopilot's run is the level's best; twelve seconds in it stands at the first stop,
  // 35 m ahead of where the bus starts.
  ASSERT_EQ(Busline("--headless --autopilot --play bus:3:0 --store " + Path("s.db"), &out), 0)
      << out;
  ASSERT_TRUE(std::filesystem::exists(dir_ / "replays" / "best-bus-3-0.blreplay"));
  const std::string play = "--store " + Path("s.db") + " --play bus:3:0 --screenshot ";
  out.clear();
  ASSERT_EQ(PlayLookingAhead(play + Path("ghost.png") + " --ghost", 12, &out), 0) << out;
  EXPECT_NE(out.find("ghost: driving the best run of bus 3 0"), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(PlayLookingAhead(play + Path("plain.png"), 12, &out), 0) << out;
  EXPECT_EQ(out.find("ghost:"), std::string::npos) << out;

  Image ghost, plain;
  ASSERT_TRUE(ghost.Load(Path("ghost.png")));
  ASSERT_TRUE(plain.Load(Path("plain.png")));
  ASSERT_EQ(ghost.rgb.size(), plain.rgb.size());
  // Pixels the ghost changed, in a box (fractions of the picture).
  auto changed = [&](float x0, float y0, float x1, float y1) {
    int n = 0;
    for (int y = static_cast<int>(y0 * ghost.h); y < static_cast<int>(y1 * ghost.h); ++y)
      for (int x = static_cast<int>(x0 * ghost.w); x < static_cast<int>(x1 * ghost.w); ++x) {
        const size_t i = (static_cast<size_t>(y) * ghost.w + x) * 3;
        int d = 0;
        for (int k = 0; k < 3; ++k) d += std::abs(ghost.rgb[i + k] - plain.rgb[i + k]);
        n += d > 60;
      }
    return n;
  };
  // Just above the standing bus's roof, where the road runs on to the stop.
  const int ahead = changed(0.46f, 0.39f, 0.54f, 0.50f);
  EXPECT_GT(ahead, 250) << "no ghost on the road ahead";
  // Everything else is the same picture: the two runs differ by the ghost alone.
  const int elsewhere = changed(0, 0, 1, 1) - ahead;
  EXPECT_LT(elsewhere, ahead) << "the pictures differ away from the ghost";
}

}  // namespace
}  // namespace bl::desktop
