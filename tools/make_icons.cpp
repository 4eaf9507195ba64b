// Writes the game's icon as PNG files: make_icons OUTDIR SIZE... writes OUTDIR/SIZExSIZE.png.
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "desktop/app_icon.h"

// Handles the sizes in the order given and stops at the first failure, leaving icons already
// written in place. Returns 2 for bad arguments and 1 when a file cannot be written.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_icons OUTDIR SIZE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    // Text that is not a number gives 0, which the range check below rejects.
    const int size = std::atoi(argv[i]);
    if (size < 1 || size > 4096) {
      std::fprintf(stderr, "make_icons: bad size %s\n", argv[i]);
      return 2;
    }
    const std::string path = std::string(argv[1]) + "/" + argv[i] + "x" + argv[i] + ".png";
    const auto rgba = bl::desktop::AppIconRgba(size);
    // Four bytes per pixel, so a row is size * 4 bytes: 256 for a 64-pixel icon. The writer
    // returns 0 on failure.
    if (!stbi_write_png(path.c_str(), size, size, 4, rgba.data(), size * 4)) {
      std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
