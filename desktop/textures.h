#pragma once
// Procedural textures, generated once on the CPU by name (Material::texture) and uploaded by the
// renderer. Every texture tiles seamlessly.
//
// Mapping: a "metric" texture repeats every `tileM` metres of surface (roads, walls, grass keep
// their look whatever the size of the box they are on); a "stretch" texture spans each face once
// (0..1), with v along the longer side of the face (so "dashes" run along a strip). In both,
// Material::mainTextureScale multiplies and mainTextureOffset shifts the coordinates.
//
// Alpha: `cutout` textures discard texels with alpha below one half (dashed lines, leaves);
// `glowMask` textures use alpha as the self-lit part (lit windows at night, with the material's
// emission, or fully in the "Night" environment).
#include <cstdint>
#include <string_view>
#include <vector>

namespace bl::desktop {

enum class TextureAlpha { Opaque, Cutout, GlowMask };

struct TextureImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4, row 0 at v = 0
  float tileM = 0;            // > 0: metric mapping, metres per repeat; 0: stretch
  TextureAlpha alpha = TextureAlpha::Opaque;
  bool clampEdges = false;  // beyond 0..1 the edge texels repeat, not the image
};

// Names known to the generator. Unknown names draw untextured (and are logged once).
//   "asphalt" "road" (asphalt with edge lines and a dashed centre line, v along the road)
//   "dashes" "stripes" "checker" "tiles" "bricks" "concrete" "windows" "grass" "snow"
//   "leaves" "wood" "metal" "crosswalk" "hazard" (yellow/black chevrons)
//   "livery_stripe" "livery_band" "livery_wave" "livery_dots" (bus paint schemes, greys that
//   the material colour tints; v up the side of the body)
//   "sky" (the renderer's own: cloud noise in red, a star field in green)
//   "route:TEXT" a bus's destination signs showing TEXT (capitals, digits, - . '; 14 fit)
inline constexpr std::string_view kRouteSignPrefix = "route:";

// The destination sign texture holds three boards one above the other, each as wide as the
// texture: the front (the whole text), the side by the door (the whole text, as large as it
// fits) and the rear (the route number, as large as it fits). A sign face shows its board at the
// board's proportions (SignCoordinates in gltf_model.cpp), so each board is no longer, for its
// height, than the shortest face of its kind on any bus; a longer face shows more of the
// board's dark edge (the texture's edges are clamped, not repeated).
struct SignBoard {
  int y0 = 0, height = 0;  // rows, counted from the bottom
};
inline constexpr int kSignWidth = 256;
inline constexpr SignBoard kSignRear{0, 64}, kSignSide{64, 57}, kSignFront{121, 36};
inline constexpr int kSignHeight = kSignFront.y0 + kSignFront.height;
const std::vector<std::string_view>& KnownTextureNames();
bool IsKnownTexture(std::string_view name);
// Empty image (width 0) for unknown names.
TextureImage GenerateTexture(std::string_view name);

}  // namespace bl::desktop
