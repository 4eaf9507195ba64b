// A recorded run shown in the window: the program plays it back with its caption, and the
// ghost of a best run is drawn on the road ahead of a bus that stands still.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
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
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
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
  // The caption's yellow letters along the bottom, above the hint line.
  const int caption = img.Count(0.15f, 0.86f, 0.85f, 0.92f, [](int r, int g, int b) {
    return r > 220 && g > 200 && b > 80 && b < 170;
  });
  EXPECT_GT(caption, 300) << "no replay caption";
  // The level is drawn behind it: the picture is no blank screen.
  const int road = img.Count(0.3f, 0.55f, 0.7f, 0.8f, [](int r, int g, int b) {
    return std::abs(r - g) < 20 && std::abs(g - b) < 25 && r > 30 && r < 140;
  });
  EXPECT_GT(road, 2000) << "no road under the replay";
  // It played on a store of its own: watching paid nothing.
  out.clear();
  Busline("store get TotalCoins --store " + Path("w.db"), &out);
  EXPECT_EQ(out.find("TotalCoins int 319"), std::string::npos) << out;
}

}  // namespace
}  // namespace bl::desktop
