/*
 * Places one dot on the mini-map and writes the distance beside it. Each late update measures from
 * the vehicle to the arrow's target on the ground plane, turns that into map units relative to the
 * vehicle's heading, and passes the metres to SetDistance. AddMapRadar builds the images and fills
 * in the references the update reads.
 */
#include "scenes/map_radar.h"

#include <cmath>
#include <string>

#include "platform/scene.h"
#include "scenes/ui_builder.h"

namespace bl::scenes {

void MapRadar::OnLateUpdate() {
  GameObject* t = truck.get();
  Directional_Arrow* a = arrow.get();
  UiRect* area = map.get();
  UiRect* dot = targetDot.get();
  GameObject* goal = a ? a->target.get() : nullptr;
  // A missing reference or an inactive target hides the dot and clears the distance text through
  // the -1 below.
  const bool shown = t && area && dot && goal && goal->activeInHierarchy();
  if (dot) dot->gameObject().SetActive(shown);
  if (!shown) {
    SetDistance(-1);
    return;
  }
  Vec3 to = goal->transform().position() - t->transform().position();
  to.y = 0;
  Vec3 fwd = t->transform().forward();
  fwd.y = 0;
  fwd = fwd.Normalized();
  // Forward turned a quarter to the right: facing (0, 0, 1) gives (1, 0, 0).
  const Vec3 right{fwd.z, 0, -fwd.x};
  // Map units per metre; the dot stays inside the map's rim.
  const float half = area->sizeDelta.x / 2 - dot->sizeDelta.x / 2;
  Vec2 at{Dot(to, right), Dot(to, fwd)};
  // With a 300 wide map and a 30 wide dot, half is 135, so 80 m lands 67.5 units out.
  at = at * (half / kRangeM);
  const float len = std::sqrt(at.x * at.x + at.y * at.y);
  if (len > half) at = at * (half / len);
  dot->anchoredPosition = at;
  SetDistance(static_cast<int>(std::lround(to.Magnitude())));
}

void MapRadar::SetDistance(int metres) {
  // shownM_ starts at -2, so even a first call with -1 gets through and clears the text.
  if (metres == shownM_) return;
  shownM_ = metres;
  UiText* d = distance.get();
  if (!d) return;
  d->text = metres < 0 ? "" : std::to_string(metres) + " m";
  // Dark on the day map's light tint, white on the night map's dark one.
  if (const UiImage* bg = map ? map->gameObject().GetComponent<UiImage>() : nullptr) {
    const Color c = bg->color;
    d->color = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b > 0.5f ? Color{0.08f, 0.1f, 0.16f, 1}
                                                             : Color::White();
  }
}

MapRadar& AddMapRadar(Scene& s, GameObject& parent, Vec2 pos, float size) {
  using namespace ui;
  UiImage& map =
      Image(s, parent, "MapBg", pos, {size, size}, Sprite{"map", {size, size}, SpriteIcon::Panel});
  map.raycastTarget = false;
  auto& radar = map.gameObject().AddComponent<MapRadar>();
  radar.map = map.gameObject().GetComponent<UiRect>();
  Image(s, map.gameObject(), "MapTruck", {0, 0}, {44, 44},
        Sprite{"arrow_up", {44, 44}, SpriteIcon::ArrowUp}, Rgba(40, 110, 230))
      .raycastTarget = false;
  UiImage& target =
      Image(s, map.gameObject(), "MapTarget", {0, 0}, {30, 30}, sprites::Dot, Rgba(240, 120, 20));
  target.raycastTarget = false;
  radar.targetDot = target.gameObject().GetComponent<UiRect>();
  radar.distance = &Text(s, map.gameObject(), "MapDistance", "", {0, -size * 0.4f}, {300, 50}, 36,
                         Rgba(20, 24, 40));
  return radar;
}

}  // namespace bl::scenes
