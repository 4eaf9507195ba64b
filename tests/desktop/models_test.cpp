// Procedural meshes, models and textures: what the renderer and the scenes rely on.
#include "desktop/models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "desktop/mesh.h"
#include "desktop/textures.h"
#include "platform/vehicle.h"

namespace bl::desktop {
namespace {

// Every name models.h documents, with a triangle budget that keeps a busy street cheap.
const struct {
  const char* name;
  size_t maxTriangles;
} kModels[] = {
    {"bus", 2500},
    {"bus_body", 2200},
    {"bus_door", 60},
    {"bus_wheel", 200},
    {"truck", 1500},
    {"trailer_box", 600},
    {"trailer_tanker", 600},
    {"trailer_flat", 600},
    {"cargo_crates", 400},
    {"cargo_logs", 500},
    {"cargo_pipes", 600},
    {"cargo_container", 400},
    {"car", 600},
    {"taxi", 600},
    {"van", 600},
    {"passenger", 400},
    {"guard", 400},
    {"tree", 300},
    {"pine", 200},
    {"streetlight", 200},
    {"bus_stop", 300},
    {"stop_marking", 200},
    {"marker", 200},
    {"checkpoint", 100},
    {"finish", 100},
    {"guidance_arrow", 60},
    {"checkpost", 200},
    {"checkpost_gate", 150},
    {"tunnel", 400},
    {"building", 60},
    {"cone", 150},
    {"barrier", 100},
    {"fence", 100},
};

TEST(Models, EveryDocumentedModelIsBuiltWithinItsTriangleBudget) {
  for (const auto& m : kModels) {
    const Model* model = FindModel(m.name);
    ASSERT_NE(model, nullptr) << m.name;
    EXPECT_GT(model->triangleCount(), 0u) << m.name;
    EXPECT_LE(model->triangleCount(), m.maxTriangles) << m.name;
    EXPECT_FALSE(model->nativeBounds.empty()) << m.name;
    // Models stand on their ground: nothing below it (parts hung on a vehicle are centred).
    std::string n = m.name;
    if (n != "bus_wheel" && n != "bus_door") {
      EXPECT_GE(model->nativeBounds.min.y, -0.01) << m.name;
      EXPECT_LE(model->nativeBounds.min.y, 0.35) << m.name;
    }
  }
  EXPECT_EQ(ModelNames().size(), std::size(kModels));
  EXPECT_EQ(FindModel("no_such_model"), nullptr);
}

// Back faces are culled, so a triangle wound against its normal would vanish from view.
void ExpectWindingMatchesNormals(const MeshData& mesh, const std::string& what) {
  int wrong = 0;
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const Vertex& a = mesh.vertices[mesh.indices[i]];
    const Vertex& b = mesh.vertices[mesh.indices[i + 1]];
    const Vertex& c = mesh.vertices[mesh.indices[i + 2]];
    Vec3 pa{a.px, a.py, a.pz}, pb{b.px, b.py, b.pz}, pc{c.px, c.py, c.pz};
    Vec3 face = Cross(pb - pa, pc - pa);
    if (face.SqrMagnitude() < 1e-12f) continue;
    Vec3 n = Vec3{a.nx + b.nx + c.nx, a.ny + b.ny + c.ny, a.nz + b.nz + c.nz};
    if (Dot(face, n) <= 0) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << what << ": triangles wound against their normals";
}

TEST(Models, TrianglesAreWoundToFaceTheirNormals) {
  for (int s = 0; s <= static_cast<int>(MeshShape::Arrow); ++s) {
    ExpectWindingMatchesNormals(MakePrimitive(static_cast<MeshShape>(s)),
                                "shape " + std::to_string(s));
  }
  for (const std::string& name : ModelNames()) {
    for (const ModelPart& p : FindModel(name)->parts) ExpectWindingMatchesNormals(p.mesh, name);
  }
}

TEST(Models, PrimitivesFillTheirUnitBox) {
  for (MeshShape s : {MeshShape::Box, MeshShape::Cylinder, MeshShape::Sphere, MeshShape::Cone,
                      MeshShape::Wedge, MeshShape::Arrow}) {
    Bounds b = MakePrimitive(s).bounds();
    EXPECT_NEAR(b.size().x, 1, 1e-3) << static_cast<int>(s);
    EXPECT_NEAR(b.size().y, 1, 1e-3) << static_cast<int>(s);
    EXPECT_NEAR(b.size().z, 1, 1e-3) << static_cast<int>(s);
    EXPECT_NEAR(b.center().y, 0, 1e-3) << static_cast<int>(s);
  }
  Bounds plane = MakePrimitive(MeshShape::Plane).bounds();
  EXPECT_NEAR(plane.size().x, 1, 1e-3);
  EXPECT_NEAR(plane.size().y, 0, 1e-3);
}

// The drawn wheels must turn where the simulation's wheels are.
TEST(Models, VehicleWheelsSitOnTheSimulatedAxles) {
  const struct {
    const char* model;
    VehicleTuning tuning;
  } cases[] = {{"bus", VehicleTuning::Bus()},
               {"truck", VehicleTuning::Truck()},
               {"car", VehicleTuning::Car()}};
  for (const auto& c : cases) {
    const Model* m = FindModel(c.model);
    ASSERT_NE(m, nullptr);
    int wheels = 0;
    for (const ModelPart& p : m->parts) {
      if (p.channel < Channel::WheelFL || p.channel > Channel::WheelRR) continue;
      ++wheels;
      int w = static_cast<int>(p.channel) - static_cast<int>(Channel::WheelFL);
      float x = (w % 2 == 0 ? -0.5f : 0.5f) * c.tuning.trackWidthM;
      float z = (w < 2 ? 0.5f : -0.5f) * c.tuning.wheelbaseM;
      EXPECT_NEAR(p.pivot.x, x, 0.01) << c.model << " wheel " << w;
      EXPECT_NEAR(p.pivot.z, z, 0.01) << c.model << " wheel " << w;
      EXPECT_NEAR(p.pivot.y, c.tuning.wheelRadiusM, 0.01) << c.model << " wheel " << w;
    }
    EXPECT_EQ(wheels, 4) << c.model;
  }
}

TEST(Models, SizeRulesScaleToTheGivenExtents) {
  const Model* tree = FindModel("tree");
  const Model* light = FindModel("streetlight");
  ASSERT_TRUE(tree && light);
  EXPECT_EQ(ModelScale(*tree, Vec3::One()), Vec3::One());  // default size: native
  Vec3 native = tree->nativeSize;
  Vec3 s = ModelScale(*tree, {6, native.y * 2, 3});
  EXPECT_NEAR(s.x * native.x, 6, 1e-3);
  EXPECT_NEAR(s.y, 2, 1e-3);
  EXPECT_NEAR(s.z * native.z, 3, 1e-3);
  // Height rule: the street light keeps its arm whatever the pole's width.
  Vec3 h = ModelScale(*light, {0.3f, 14, 0.3f});
  EXPECT_NEAR(h.y * light->nativeSize.y, 14, 1e-3);
  // Stretching a bus to its tuning's body size keeps it as built: mirrors do not count.
  const Model* bus = FindModel("bus");
  EXPECT_EQ(ModelScale(*bus, {2.5f, 3.1f, 11.5f}), Vec3::One());
  EXPECT_NEAR(ModelScale(*bus, {2.5f, 3.1f, 23}).z, 2, 1e-5);
  EXPECT_FLOAT_EQ(h.x, h.y);
  EXPECT_FLOAT_EQ(h.z, h.y);
}

TEST(Textures, EveryKnownTextureIsGeneratedAndTiles) {
  for (std::string_view name : KnownTextureNames()) {
    TextureImage img = GenerateTexture(name);
    ASSERT_GT(img.width, 0) << name;
    ASSERT_EQ(img.rgba.size(), static_cast<size_t>(img.width) * img.height * 4) << name;
    // Not flat: some channel varies.
    int spread = 0;
    for (int k = 0; k < 4; ++k) {
      int lo = 255, hi = 0;
      for (size_t i = k; i < img.rgba.size(); i += 4) {
        lo = std::min<int>(lo, img.rgba[i]);
        hi = std::max<int>(hi, img.rgba[i]);
      }
      spread = std::max(spread, hi - lo);
    }
    EXPECT_GT(spread, 10) << name;
    // Seamless: stepping from the last column to the first changes no more than the biggest step
    // between neighbouring columns inside the texture (and likewise for rows).
    auto px = [&](int x, int y, int k) {
      return static_cast<int>(img.rgba[(static_cast<size_t>(y) * img.width + x) * 4 + k]);
    };
    auto columnStep = [&](int a, int b) {
      double d = 0;
      for (int y = 0; y < img.height; ++y)
        for (int k = 0; k < 3; ++k) d += std::abs(px(a, y, k) - px(b, y, k));
      return d / img.height;
    };
    auto rowStep = [&](int a, int b) {
      double d = 0;
      for (int x = 0; x < img.width; ++x)
        for (int k = 0; k < 3; ++k) d += std::abs(px(x, a, k) - px(x, b, k));
      return d / img.width;
    };
    double worstCol = 0, worstRow = 0;
    for (int x = 0; x + 1 < img.width; ++x) worstCol = std::max(worstCol, columnStep(x, x + 1));
    for (int y = 0; y + 1 < img.height; ++y) worstRow = std::max(worstRow, rowStep(y, y + 1));
    EXPECT_LE(columnStep(img.width - 1, 0), worstCol * 1.25 + 1) << name;
    // Paint schemes span a vehicle's side once, bottom to top: they only repeat along it.
    if (name.substr(0, 7) != "livery_") {
      EXPECT_LE(rowStep(img.height - 1, 0), worstRow * 1.25 + 1) << name;
    }
  }
  EXPECT_EQ(GenerateTexture("no_such_texture").width, 0);
  EXPECT_FALSE(IsKnownTexture("no_such_texture"));
  EXPECT_TRUE(IsKnownTexture("windows"));
}

// The destination signs' text, read off the lit dots of each board.
TEST(Textures, ARouteSignLightsItsTextLeftToRightOnEachBoardAndCutsWhatDoesNotFit) {
  struct Lit {
    int count = 0, minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1, yAtMinX = 0, yAtMaxX = 0;
    int width() const { return maxX - minX + 1; }
    int height() const { return maxY - minY + 1; }
  };
  auto litOf = [](const std::string& name, SignBoard b) {
    TextureImage img = GenerateTexture(name);
    EXPECT_EQ(img.width, kSignWidth);
    EXPECT_EQ(img.height, kSignHeight);
    EXPECT_TRUE(img.clampEdges) << "a longer face must show more dark board, not the text again";
    Lit l;
    for (int y = b.y0; y < b.y0 + b.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
        if (p[0] < 200) continue;  // lit dots are bright amber, unlit ones and the board dark
        ++l.count;
        l.minY = std::min(l.minY, y);
        l.maxY = std::max(l.maxY, y);
        if (x < l.minX) {
          l.minX = x;
          l.yAtMinX = y;
        }
        if (x > l.maxX) {
          l.maxX = x;
          l.yAtMaxX = y;
        }
      }
    return l;
  };
  const SignBoard boards[] = {kSignFront, kSignSide, kSignRear};
  EXPECT_TRUE(IsKnownTexture("route:12 DELL RD"));
  for (const SignBoard& b : boards) {
    EXPECT_EQ(litOf("route:", b).count, 0);
    EXPECT_EQ(litOf("route:%", b).count, 0) << "what the sign cannot draw is a space";
    EXPECT_EQ(litOf("route:a", b).count, litOf("route:A", b).count);
    // A dash on the left at mid height, a full stop on the right at the foot (row 0 is the
    // bottom).
    const Lit dashDot = litOf("route:-.", b);
    EXPECT_GT(dashDot.yAtMinX, dashDot.yAtMaxX + 4);
    // Fourteen places: a longer text loses its end.
    const Lit fits = litOf("route:" + std::string(14, '8'), b);
    const Lit longer = litOf("route:" + std::string(20, '8'), b);
    EXPECT_EQ(longer.count, fits.count);
    EXPECT_EQ(longer.minX, fits.minX);
    // The text stays inside its board with a dark edge all round (the edge is what a longer
    // face shows of it).
    EXPECT_GT(fits.minX, 0);
    EXPECT_LT(fits.maxX, kSignWidth - 1);
    EXPECT_GT(fits.minY, b.y0);
    EXPECT_LT(fits.maxY, b.y0 + b.height - 1);
  }
  // The side shows a shorter text larger than the front does; the rear only the route number,
  // larger still.
  const Lit front = litOf("route:12 DELL RD", kSignFront),
            side = litOf("route:12 DELL RD", kSignSide),
            rear = litOf("route:12 DELL RD", kSignRear), number = litOf("route:12", kSignFront);
  EXPECT_GT(side.height(), front.height());
  EXPECT_GT(side.width(), front.width());
  EXPECT_GT(rear.height(), side.height());
  EXPECT_LT(rear.width(), side.width()) << "the rear shows the number, not the stop";
  EXPECT_NEAR(static_cast<double>(rear.width()) / rear.height(),
              static_cast<double>(number.width()) / number.height(), 0.15)
      << "the rear's number is the front's, only larger";
  EXPECT_EQ(litOf("route:NOT IN SERVICE", kSignRear).count,
            litOf("route:NOT IN SERVICE", kSignFront).count)
      << "without a number the rear shows the whole text";
}

TEST(Textures, MappingFollowsTheKindOfTexture) {
  // Surfaces keep their scale in metres; markings and paint span their face.
  EXPECT_GT(GenerateTexture("asphalt").tileM, 0);
  EXPECT_GT(GenerateTexture("windows").tileM, 0);
  EXPECT_EQ(GenerateTexture("dashes").tileM, 0);
  EXPECT_EQ(GenerateTexture("livery_band").tileM, 0);
  EXPECT_EQ(GenerateTexture("dashes").alpha, TextureAlpha::Cutout);
  EXPECT_EQ(GenerateTexture("windows").alpha, TextureAlpha::GlowMask);
}

}  // namespace
}  // namespace bl::desktop

namespace bl::desktop {
namespace {

// A quad's normal follows its winding, so the winding test cannot see a surface built inside
// out; the tunnel is the one model seen from both sides, so check its vault by position.
TEST(Models, TunnelVaultFacesTheRoadInsideAndTheSkyOutside) {
  const Model* tunnel = FindModel("tunnel");
  ASSERT_NE(tunnel, nullptr);
  const float wallTop = 4.5f;
  int inner = 0, outer = 0, wrong = 0;
  for (const ModelPart& p : tunnel->parts) {
    for (size_t i = 0; i + 2 < p.mesh.indices.size(); i += 3) {
      const Vertex& a = p.mesh.vertices[p.mesh.indices[i]];
      const Vertex& b = p.mesh.vertices[p.mesh.indices[i + 1]];
      const Vertex& c = p.mesh.vertices[p.mesh.indices[i + 2]];
      Vec3 centre{(a.px + b.px + c.px) / 3, (a.py + b.py + c.py) / 3, (a.pz + b.pz + c.pz) / 3};
      Vec3 n{a.nx, a.ny, a.nz};
      // The vault only: no portals, no lamps.
      if (centre.y <= wallTop + 0.01f || std::fabs(n.z) > 0.5f || a.glow != 0) continue;
      // The vault is two half-ellipses over the walls: 6 × 3 m inside, 7 × 4 m outside.
      float x = centre.x, y = centre.y - wallTop;
      auto on = [&](float ax, float ay) {
        return std::fabs((x / ax) * (x / ax) + (y / ay) * (y / ay) - 1) < 0.15f;
      };
      bool outside = on(7, 4);
      if (!outside && !on(6, 3)) continue;
      Vec3 away = outside ? Vec3{x / 49, y / 16, 0} : Vec3{x / 36, y / 9, 0};  // off the axis
      float d = Dot(n, away);
      if (outside ? d > 0 : d < 0)
        (outside ? outer : inner)++;
      else
        ++wrong;
    }
  }
  EXPECT_GT(inner, 0);
  EXPECT_GT(outer, 0);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace bl::desktop
