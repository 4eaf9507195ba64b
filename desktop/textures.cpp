/*
 * Builds RGBA images on the CPU from a texture name; the randomness comes from an integer hash, so
 * a name gives the same pixels on every call. GenerateTexture sends names with the route sign
 * prefix to RouteSign, which draws text with a dot-matrix font, and other known names to Make,
 * which evaluates a small colour function of (u, v) per texel. Those functions share one noise
 * stack: Hash feeds Rand01, which feeds WrappedNoise, which Fbm sums over octaves. Nothing is kept
 * between calls but the constant font and the name list, and that list has to match the branches
 * of GenerateTexture.
 */
#include "desktop/textures.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace bl::desktop {

namespace {

// Mixes cell coordinates and seed into 32 bits. The arithmetic relies on unsigned wraparound,
// which is well defined; signed operands would overflow. Changing a constant changes the look of
// the noise-based textures.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
// Keeps the low 24 bits, which a float holds exactly, and divides by the largest such value, so
// the result covers 0 to 1 with both ends included.
float Rand01(uint32_t x, uint32_t y, uint32_t seed) {
  return static_cast<float>(Hash(x, y, seed) & 0xffffff) / static_cast<float>(0xffffff);
}

// Value noise that wraps every `period` cells, so textures tile.
float WrappedNoise(float x, float y, int period, uint32_t seed) {
  // Floor rather than a plain cast, so a negative coordinate still gives a fraction in 0..1: -0.25
  // lies in cell -1 at 0.75.
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - x0, fy = y - y0;
  // Lattice value at a cell corner. The second modulo brings negative indices into range: with
  // period 8, corner 8 becomes 0 and corner -1 becomes 7, so opposite edges share their values.
  // The period must be above zero.
  auto at = [&](int i, int j) {
    return Rand01(static_cast<uint32_t>(((i % period) + period) % period),
                  static_cast<uint32_t>(((j % period) + period) % period), seed);
  };
  // Smoothstep weights: their slope is zero at both ends, which hides the cell borders that
  // straight interpolation would show. A fraction of 0.25 becomes 0.15625, and 0.5 stays 0.5.
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

// Fractal noise over a unit square (u, v in 0..1), tiling.
float Fbm(float u, float v, int baseCells, uint32_t seed) {
  // Four octaves weighted 0.5, 0.25, 0.125 and 0.0625 sum to 0.9375; dividing by that total brings
  // the result back to the full 0..1 range.
  float sum = 0, amp = 0.5f, norm = 0;
  int cells = baseCells;
  for (int o = 0; o < 4; ++o) {
    // The cell count serves as both scale and period, so u = 1 lands on corner `cells`, which
    // wraps to 0. It must stay a whole number for the tiling to hold. The seed shift keeps the
    // octaves from repeating one lattice.
    sum += amp * WrappedNoise(u * cells, v * cells, cells, seed + o);
    norm += amp;
    amp *= 0.5f;
    cells *= 2;
  }
  return sum / norm;
}

// Channels are nominally 0..1, but a colour function may overshoot; Make clamps them.
struct Px {
  float r, g, b, a;
};

// Fills a square image by calling fn once per texel, row 0 first. A tileM of 0 marks the image as
// stretched over a face instead of repeating by metres.
TextureImage Make(int size, float tileM, TextureAlpha alpha,
                  const std::function<Px(float, float)>& fn) {
  TextureImage img;
  img.width = img.height = size;
  img.tileM = tileM;
  img.alpha = alpha;
  // The cast comes first so that the whole product is computed in size_t, not int.
  img.rgba.resize(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Samples at texel centres: for size 128, u runs from 0.0039 to 0.9961. It never reaches 0
      // or 1, so index casts such as u * 128 in the colour functions stay within 0..127.
      Px p = fn((x + 0.5f) / size, (y + 0.5f) / size);
      uint8_t* o = &img.rgba[(static_cast<size_t>(y) * size + x) * 4];
      // Clamping has to come before the cast, since converting an out-of-range float to uint8_t is
      // undefined. Adding 0.5 rounds to nearest: 0.78 gives 199.4, stored as 199.
      o[0] = static_cast<uint8_t>(std::clamp(p.r, 0.0f, 1.0f) * 255 + 0.5f);
      o[1] = static_cast<uint8_t>(std::clamp(p.g, 0.0f, 1.0f) * 255 + 0.5f);
      o[2] = static_cast<uint8_t>(std::clamp(p.b, 0.0f, 1.0f) * 255 + 0.5f);
      o[3] = static_cast<uint8_t>(std::clamp(p.a, 0.0f, 1.0f) * 255 + 0.5f);
    }
  }
  return img;
}

Px Grey(float g, float a = 1) { return {g, g, g, a}; }

// Distance-based line mask: 1 inside |x - c| < w/2.
float Band(float x, float c, float w) { return std::fabs(x - c) < w / 2 ? 1.0f : 0.0f; }

// Fbm gives soft patches and the grit brightens about 7% of the cells and darkens about 5%. The
// sum can reach 1.12, which Make clamps. Coordinates above 1 are allowed, and the road uses them.
Px Asphalt(float u, float v) {
  float n = Fbm(u, v, 8, 11);
  float grit = Rand01(static_cast<uint32_t>(u * 128), static_cast<uint32_t>(v * 128), 5);
  return Grey(0.78f + 0.22f * n + (grit > 0.93f ? 0.12f : 0.0f) - (grit < 0.05f ? 0.1f : 0.0f));
}

// 5 × 7 capitals and digits of the destination signs, one string of five columns per row, top
// row first.
struct Glyph {
  char c;
  const char* rows[7];
};
// '#' is a lit dot. GlyphOf searches the table in order, so a new character needs only a new entry
// with seven rows of five columns; RouteSign reads exactly that many.
constexpr Glyph kFont[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'\'', {"..#..", "..#..", ".....", ".....", ".....", ".....", "....."}},
};

// Folds lower case to capitals first, as the table has no small letters. The pointer refers to the
// constant table, so it stays valid for the whole program.
const Glyph* GlyphOf(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;  // drawn as a space
}

// A bus's LED destination signs: amber dots on dark boards (kSignFront, kSignSide, kSignRear),
// the text centred on each; row 0 at the bottom, as every texture here.
TextureImage RouteSign(std::string_view text) {
  constexpr int kW = kSignWidth, kH = kSignHeight;
  // The most the front board holds at its fixed dot of 3 pixels: 14 glyphs advance 14 * 18 = 252
  // of the 256 pixels, while 15 would need 270.
  constexpr size_t kPlaces = 14;
  TextureImage img;
  img.width = kW;
  img.height = kH;
  img.clampEdges = true;
  img.rgba.assign(static_cast<size_t>(kW) * kH * 4, 0);
  // Writes one opaque pixel and drops those outside the image. Colours are neither clamped nor
  // rounded here, so callers must pass values in 0..1.
  auto put = [&](int x, int y, float r, float g, float b) {
    if (x < 0 || x >= kW || y < 0 || y >= kH) return;
    uint8_t* o = &img.rgba[(static_cast<size_t>(y) * kW + x) * 4];
    o[0] = static_cast<uint8_t>(r * 255);
    o[1] = static_cast<uint8_t>(g * 255);
    o[2] = static_cast<uint8_t>(b * 255);
    o[3] = 255;
  };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) put(x, y, 0.05f, 0.045f, 0.04f);
  // Cut before any board is laid out, so the fitted boards obey the limit too. At 14 characters
  // they still get a dot of 3, which leaves 2 visible pixels per dot.
  if (text.size() > kPlaces) text = text.substr(0, kPlaces);
  // Dots of `dot` pixels, a glyph five dots wide and a space of one; 0: the largest that fits
  // the board with a margin of a dot all round.
  auto board = [&](SignBoard b, std::string_view line, int dot) {
    // Without text the board keeps its plain dark background, with no unlit dots.
    if (line.empty()) return;
    const int n = static_cast<int>(line.size());
    if (dot == 0) {
      // Tries the next size while the text plus a dot of margin fits in width, and seven rows plus
      // two of margin fit in height. "42" on the rear board stops at 7, as 9 * 8 = 72 exceeds its
      // 64 rows; 14 characters on the side board stop at 3, as 4 would need 340 pixels.
      dot = 1;
      while (n * 6 * (dot + 1) + (dot + 1) <= kW && 9 * (dot + 1) <= b.height) ++dot;
    }
    const int advance = 6 * dot;
    // Adding one dot back leaves the gap after the last glyph out of the centring. Two glyphs at
    // dot 7 start at (256 - 84 + 7) / 2 = 89 and end 90 pixels short of the right edge.
    const int x0 = (kW - n * advance + dot) / 2;
    // Rows count upwards, so the top is measured down from the board's upper edge. On the rear
    // board at dot 7 this is 64 - 7 - 1 = 56, and the glyphs fill rows 8 to 56.
    const int top = b.y0 + b.height - (b.height - 7 * dot) / 2 - 1;  // the glyphs' top row
    for (int i = 0; i < n; ++i) {
      const Glyph* g = GlyphOf(line[static_cast<size_t>(i)]);
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col) {
          // A character without a glyph still draws all its 35 dots, unlit, so a space looks like
          // part of the matrix.
          const bool on = g && g->rows[row][col] == '#';
          const int cx = x0 + i * advance + col * dot;
          // Lowest pixel row of this dot's cell; glyph rows go down while y goes up. Only dot - 1
          // pixels are drawn each way, which leaves a dark seam between dots.
          const int cy = top - row * dot - (dot - 1);
          // A round-cornered dot: lit amber or a faint unlit one.
          for (int dy = 0; dy < dot - 1; ++dy)
            for (int dx = 0; dx < dot - 1; ++dx)
              on ? put(cx + dx, cy + dy, 1.0f, 0.62f, 0.1f)
                 : put(cx + dx, cy + dy, 0.14f, 0.1f, 0.06f);
        }
    }
  };
  // The three boards occupy separate rows of the image, so their drawing order does not matter.
  board(kSignFront, text, 3);
  board(kSignSide, text, 0);
  // The rear: the route number when the text starts with one, else the whole text.
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // "42 HARBOUR" puts "42" on the rear in large dots; "HARBOUR" has no leading digits and appears
  // whole. Only digits count, so "7A" shows as "7".
  board(kSignRear, digits > 0 ? text.substr(0, digits) : text, 0);
  return img;
}
}  // namespace

// Built once on first use and shared by reference. The views point at string literals, so they
// never dangle. Each name here needs a branch in GenerateTexture, or it would count as known and
// yield an empty image.
const std::vector<std::string_view>& KnownTextureNames() {
  static const std::vector<std::string_view> names = {
      "asphalt",     "road",        "dashes",    "stripes", "checker",       "tiles",
      "bricks",      "concrete",    "windows",   "grass",   "snow",          "leaves",
      "wood",        "metal",       "crosswalk", "hazard",  "livery_stripe", "livery_band",
      "livery_wave", "livery_dots", "sky"};
  return names;
}

// rfind with position 0 tests only the start of the name, so it acts as a prefix check. Whatever
// follows the prefix is accepted, even nothing.
bool IsKnownTexture(std::string_view name) {
  if (name.rfind(kRouteSignPrefix, 0) == 0) return true;
  const auto& n = KnownTextureNames();
  return std::find(n.begin(), n.end(), name) != n.end();
}

// Compares names exactly, case included, and computes the image afresh on each call, so a caller
// that needs it repeatedly should keep the result.
TextureImage GenerateTexture(std::string_view name) {
  using A = TextureAlpha;
  if (name.rfind(kRouteSignPrefix, 0) == 0) return RouteSign(name.substr(kRouteSignPrefix.size()));
  if (name == "asphalt") return Make(128, 8, A::Opaque, Asphalt);
  if (name == "road") {
    // One road cross-section over u (0..1 = full width), 6 m of length over v.
    return Make(256, 0, A::Opaque, [](float u, float v) {
      // Whole-number factors, so the asphalt still meets itself at the edges of the road image.
      Px p = Asphalt(u * 4, v * 2);
      float edge = Band(u, 0.06f, 0.015f) + Band(u, 0.94f, 0.015f);
      // The centre line covers u from 0.491 to 0.509 for the first half of v: a 3 m dash, then a 3
      // m gap.
      float centre = Band(u, 0.5f, 0.018f) * (v < 0.5f ? 1.0f : 0.0f);
      float m = std::min(1.0f, edge + centre);
      if (m > 0) p = {0.95f, 0.95f, 0.9f, 1};
      return p;
    });
  }
  if (name == "dashes")
    return Make(64, 0, A::Cutout, [](float, float v) { return Grey(1, v < 0.5f ? 1.0f : 0.0f); });
  if (name == "stripes")
    return Make(64, 0, A::Opaque, [](float u, float) { return Grey(u < 0.5f ? 1.0f : 0.45f); });
  if (name == "checker")
    return Make(64, 0, A::Opaque,
                [](float u, float v) { return Grey(((u < 0.5f) != (v < 0.5f)) ? 1.0f : 0.15f); });
  if (name == "crosswalk")
    return Make(64, 0, A::Cutout, [](float u, float) {
      // Six bars across u, each filling 55% of its sixth; the rest is cut away by the zero alpha.
      return Grey(1, std::fmod(u * 6, 1.0f) < 0.55f ? 1.0f : 0.0f);
    });
  if (name == "hazard")
    return Make(64, 0, A::Opaque, [](float u, float v) {
      // u + v is constant along a diagonal, which slants the stripes. The period of 0.5 divides 1,
      // so they continue across the edges, and the added 10 is twenty whole periods and moves
      // nothing.
      bool yellow = std::fmod(u + v + 10, 0.5f) < 0.25f;
      return yellow ? Px{1, 0.8f, 0.05f, 1} : Px{0.08f, 0.08f, 0.08f, 1};
    });
  if (name == "tiles")
    return Make(128, 2, A::Opaque, [](float u, float v) {
      // Four tiles each way over 2 m make 0.5 m tiles, with a joint of 2 cm along the low edge of
      // each.
      float gu = std::fmod(u * 4, 1.0f), gv = std::fmod(v * 4, 1.0f);
      bool joint = gu < 0.04f || gv < 0.04f;
      float n = Fbm(u, v, 4, 3);
      return Grey(joint ? 0.6f : 0.88f + 0.12f * n);
    });
  if (name == "bricks")
    return Make(128, 2, A::Opaque, [](float u, float v) {
      int row = static_cast<int>(v * 8);
      // Odd courses shift by half a brick. The number of courses must stay even, or two courses
      // with the same shift would meet where the texture repeats.
      float bu = std::fmod(u * 4 + (row % 2) * 0.5f, 1.0f), bv = std::fmod(v * 8, 1.0f);
      bool mortar = bu < 0.05f || bv < 0.1f;
      float n = Rand01(static_cast<uint32_t>(u * 4 + (row % 2) * 0.5f), row, 9);
      if (mortar) return Grey(0.85f);
      return Px{0.72f + 0.2f * n, 0.38f + 0.1f * n, 0.3f, 1};
    });
  if (name == "concrete")
    return Make(128, 4, A::Opaque,
                [](float u, float v) { return Grey(0.8f + 0.2f * Fbm(u, v, 6, 21)); });
  if (name == "windows") {
    // A 4 m × 3.5 m bay: wall with one window; about a third of the windows glow at night.
    return Make(128, 3.5f, A::GlowMask, [](float u, float v) {
      // Only the glass returns alpha 1. Under GlowMask alpha is the self-lit share, so the zero on
      // sill and wall means no glow, not transparency.
      bool glass = u > 0.22f && u < 0.78f && v > 0.25f && v < 0.8f;
      bool sill = u > 0.18f && u < 0.82f && v > 0.2f && v < 0.25f;
      float n = Fbm(u, v, 4, 31);
      if (glass) {
        // The glass brightens upwards, from about 0.31 at its lower edge to 0.45 at its upper one,
        // before the blue tint.
        float g = 0.25f + 0.25f * v;
        return Px{g * 0.8f, g * 0.9f, g * 1.1f, 1};
      }
      if (sill) return Grey(1.0f, 0);
      return Grey(0.88f + 0.12f * n, 0);
    });
  }
  if (name == "grass")
    return Make(128, 6, A::Opaque, [](float u, float v) {
      float n = Fbm(u, v, 8, 41),
            blades = Rand01(static_cast<uint32_t>(u * 128), static_cast<uint32_t>(v * 128), 42);
      float g = 0.75f + 0.2f * n + 0.08f * blades;
      return Px{g * 0.9f, g, g * 0.85f, 1};
    });
  if (name == "snow")
    return Make(128, 6, A::Opaque, [](float u, float v) {
      float n = Fbm(u, v, 8, 51);
      // About 1.5% of the texels sparkle. Red and green get the boost; blue is already close to
      // full.
      float sparkle =
          Rand01(static_cast<uint32_t>(u * 128), static_cast<uint32_t>(v * 128), 52) > 0.985f
              ? 0.08f
              : 0;
      return Px{0.9f + 0.08f * n + sparkle, 0.92f + 0.07f * n + sparkle, 0.97f + 0.03f * n, 1};
    });
  if (name == "leaves")
    return Make(64, 0, A::Cutout, [](float u, float v) {
      // One noise value sets both shade and holes: texels at or below 0.35 are cut out, so the
      // visible ones have a grey above 0.8.
      float n = Fbm(u, v, 6, 61);
      return Grey(0.7f + 0.3f * n, n > 0.35f ? 1.0f : 0.0f);
    });
  if (name == "wood")
    return Make(128, 2, A::Opaque, [](float u, float v) {
      // Fourteen rings across u, bent by noise that shifts them by up to three ring widths. Both
      // the whole ring count and the wrapping noise are needed for the edges to match.
      float ring = std::sin((u * 14 + Fbm(u, v, 4, 71) * 3) * 6.2831f) * 0.5f + 0.5f;
      return Px{0.75f + 0.2f * ring, 0.55f + 0.15f * ring, 0.35f + 0.1f * ring, 1};
    });
  if (name == "metal")
    return Make(64, 1, A::Opaque, [](float u, float v) {
      // Brushed: mostly varying across v, a little along u.
      float streak = 0.75f * Fbm(0, v, 16, 81) + 0.25f * Fbm(u, v, 4, 82);
      return Grey(0.8f + 0.2f * streak);
    });
  if (name == "livery_stripe")
    return Make(128, 0, A::Opaque, [](float, float v) {
      // The wide stripe spans v 0.36 to 0.48 and the thin one 0.50 to 0.54, with a sliver of full
      // colour between them.
      return Grey(Band(v, 0.42f, 0.12f) > 0 ? 0.35f : (Band(v, 0.52f, 0.04f) > 0 ? 0.65f : 1.0f));
    });
  if (name == "livery_band")
    return Make(128, 0, A::Opaque, [](float, float v) {
      // A broad band along the waist under a thin dark line; the rest in the full colour.
      if (Band(v, 0.47f, 0.02f) > 0) return Grey(0.3f);
      return Grey(v > 0.3f && v < 0.45f ? 0.6f : 1.0f);
    });
  if (name == "livery_wave")
    return Make(128, 0, A::Opaque, [](float u, float v) {
      // Two whole waves across u, so both ends meet at the same height; the crest line moves
      // between v 0.33 and 0.57.
      float w = 0.45f + 0.12f * std::sin(u * 6.2831f * 2);
      return Grey(v < w && v > w - 0.12f ? 0.6f : (v >= w && v < w + 0.03f ? 0.4f : 1.0f));
    });
  if (name == "livery_dots")
    return Make(128, 0, A::Opaque, [](float u, float v) {
      float cu = std::fmod(u * 12, 1.0f) - 0.5f, cv = std::fmod(v * 4, 1.0f) - 0.5f;
      // The 0.3 stretches each dot along v: it reaches 0.26 of a cell sideways and 0.48 upwards,
      // just inside the cell's half of 0.5. The limit on v keeps the lower two of four rows.
      bool dot = v < 0.5f && cu * cu + cv * cv * 0.3f < 0.07f;
      return Grey(dot ? 0.55f : 1.0f);
    });
  if (name == "sky")
    return Make(256, 0, A::Opaque, [](float u, float v) {
      // Red and green carry separate masks here, not a colour to show as it is.
      float clouds = Fbm(u, v, 4, 91);
      float h = Rand01(static_cast<uint32_t>(u * 256), static_cast<uint32_t>(v * 256), 92);
      // About 0.7% of the texels become stars. Brightness comes from a second seed because h is
      // always above 0.993 here and would make them all alike.
      float star = h > 0.993f ? 0.5f + 0.5f * Rand01(static_cast<uint32_t>(u * 256),
                                                     static_cast<uint32_t>(v * 256), 93)
                              : 0.0f;
      return Px{clouds, star, 0, 1};
    });
  return {};
}

}  // namespace bl::desktop
