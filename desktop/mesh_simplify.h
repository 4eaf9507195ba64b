#pragma once
// Far versions of detailed models, made at load: vertices are merged on a grid so a vehicle a
// few dozen metres away costs a software rasteriser's main thread a fraction of its triangles.
#include "desktop/mesh.h"

namespace bl::desktop {

// Merges the vertices of `in` that share a `cell`-sized grid cube, the side their normal faces
// (one of six) and their look (paint, glow, bits, colour), then drops the triangles that fold to
// a line or repeat one kept already. Merged vertices sit at their mean position. Nothing of one
// look merges into another, so paint slots keep their faces, and self-lit vertices (lamps,
// indicators) merge on a grid sixteen times finer.
MeshData ClusterSimplify(const MeshData& in, float cell);

}  // namespace bl::desktop
