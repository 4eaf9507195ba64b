#pragma once
// Finished UI shapes kept as pictures in a corner of the font atlas: a vector icon, panel or
// button drawn the same way two frames running is drawn once more into the atlas and from then
// on as one textured quad, so a software rasteriser sets up two triangles instead of the dozens
// of a rounded, anti-aliased shape (a pedal's grip studs alone are hundreds), and the whole UI
// still draws from the one font texture in one call. The picture is the shape's own pixels at
// the same place on the pixel grid, so it looks as the shape does.
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace bl::desktop {

class IconAtlas {
 public:
  // Texels reserved in the font atlas before it is built (LoadUiFonts).
  static constexpr int kSide = 1024;
  // `rect`: the custom rectangle reserved in `atlas` (-1: none, everything is drawn directly).
  void Init(ImFontAtlas* atlas, int rect);
  ~IconAtlas();

  // Draws what `paint` draws into `dl`, from the atlas when the same shape (`key`, the same
  // paint at the same place) was drawn last frame too.
  using Paint = std::function<void(ImDrawList*)>;
  void Draw(ImDrawList* dl, uint64_t key, const Paint& paint);
  // Once a frame, after the last Draw: forgets the shapes not drawn this frame.
  void EndFrame();

  // For tests: shapes drawn from the atlas in the last frame.
  int drawnFromAtlas() const { return fromAtlas_; }

 private:
  struct Entry {
    int x = 0, y = 0, w = 0, h = 0;  // texels in the atlas (top-down)
    ImVec2 origin;                   // the screen pixel of its top left corner
    uint64_t lastFrame = 0;
    bool placed = false;  // in the atlas (else only seen)
  };
  bool Place(uint64_t key, const ImDrawList& shape);
  void Reset();
  ImFontAtlas* atlas_ = nullptr;
  int rx_ = 0, ry_ = 0, rw_ = 0, rh_ = 0;  // the reserved rectangle
  int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
  std::unordered_map<uint64_t, Entry> entries_;
  uint64_t frame_ = 1;
  int fromAtlas_ = 0, counting_ = 0, placedThisFrame_ = 0;
  unsigned fbo_ = 0, scratch_ = 0;
  int scratchW_ = 0, scratchH_ = 0;
  std::vector<uint8_t> pixels_;
};

// Mixes a value into a key (FNV-1a over its bytes).
template <class T>
uint64_t MixKey(uint64_t key, const T& v) {
  const auto* p = reinterpret_cast<const unsigned char*>(&v);
  for (size_t i = 0; i < sizeof(T); ++i) key = (key ^ p[i]) * 1099511628211ull;
  return key;
}
inline constexpr uint64_t kKeySeed = 1469598103934665603ull;

}  // namespace bl::desktop
