/*
 * Draws UI icons from ImGui vector primitives, fitted into a rectangle the caller gives. DrawIcon
 * first works out a centre, a half side, a line width and a darker tint from that rectangle, then
 * one switch case adds the icon's parts to the caller's draw list in those units, so an icon
 * scales with its box. The helpers above it hold what several cases share: tinting, arrows, stars
 * and the loudspeaker. Nothing is kept between calls. Within a case the order of the calls
 * matters, since later parts paint over earlier ones and cover their ends.
 */
#include "desktop/icons.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <string>

namespace bl::desktop {

namespace {

// Multiplies red, green and blue by `k` and the opacity by `alpha`. The conversion back to a
// packed colour clips each channel, so a `k` above 1 brightens without wrapping round: a channel
// of 200 becomes 90 at 0.45, and one of 240 stays at 255 at 1.25.
ImU32 Scale(ImU32 c, float k, float alpha = 1) {
  ImVec4 v = ImGui::ColorConvertU32ToFloat4(c);
  return ImGui::ColorConvertFloat4ToU32({v.x * k, v.y * k, v.z * k, v.w * alpha});
}

// Head and shaft are laid out in units of `s` round the centre and run from -0.45 to 0.45, so the
// arrow is 0.9 * s long and its head 0.84 * s wide.
void Arrow(ImDrawList* dl, ImVec2 c, float s, float angle, ImU32 col) {
  // Arrow pointing along `angle` (radians, 0 = right, screen y down).
  auto P = [&](float x, float y) {
    // Turns the point first, then scales and moves it. With y down a positive angle turns
    // clockwise on screen: at 1.5708 the tip (0.45, 0) lands 0.45 * s below the centre.
    float ca = std::cos(angle), sa = std::sin(angle);
    return ImVec2(c.x + (x * ca - y * sa) * s, c.y + (x * sa + y * ca) * s);
  };
  dl->AddTriangleFilled(P(0.45f, 0), P(-0.05f, -0.42f), P(-0.05f, 0.42f), col);
  // The shaft ends at -0.04 while the head begins at -0.05; the small overlap keeps a gap from
  // showing between them.
  dl->AddQuadFilled(P(-0.45f, -0.16f), P(-0.04f, -0.16f), P(-0.04f, 0.16f), P(-0.45f, 0.16f), col);
}

// Builds ten corners, alternately at `r` and at 0.45 * r, and either fills them or strokes the
// closed outline.
void StarShape(ImDrawList* dl, ImVec2 c, float r, ImU32 col, bool filled) {
  ImVec2 pts[10];
  for (int i = 0; i < 10; ++i) {
    // Starts at -90 degrees, which is straight up with y down, and steps by 36 degrees. Even
    // corners are the tips, so the first tip points up and the next one is at -18 degrees.
    float a = -1.5707963f + i * 3.14159265f / 5;
    float rr = (i % 2 == 0) ? r : r * 0.45f;
    pts[i] = ImVec2(c.x + std::cos(a) * rr, c.y + std::sin(a) * rr);
  }
  if (filled) {
    // A star is concave, so it is filled as a fan of triangles from the centre instead of as one
    // convex polygon. The `% 10` joins the last corner to the first.
    for (int i = 0; i < 10; ++i) dl->AddTriangleFilled(c, pts[i], pts[(i + 1) % 10], col);
  } else {
    dl->AddPolyline(pts, 10, col, ImDrawFlags_Closed, std::max(1.5f, r * 0.12f));
  }
}

// Fills only the part from 0.42 * s left of the centre to 0.05 * s right of it, leaving the right
// side for the waves or the cross. The box and the cone meet on the same edge, both 0.3 * s high
// there.
void Speaker(ImDrawList* dl, ImVec2 c, float s, ImU32 col) {
  dl->AddRectFilled(ImVec2(c.x - 0.42f * s, c.y - 0.15f * s),
                    ImVec2(c.x - 0.2f * s, c.y + 0.15f * s), col);
  dl->AddQuadFilled(
      ImVec2(c.x - 0.2f * s, c.y - 0.15f * s), ImVec2(c.x + 0.05f * s, c.y - 0.38f * s),
      ImVec2(c.x + 0.05f * s, c.y + 0.38f * s), ImVec2(c.x - 0.2f * s, c.y + 0.15f * s), col);
}

}  // namespace

// `mn` and `mx` are the top left and bottom right corners. Panel, Fill and the two frames use the
// whole rectangle and the cargo icons fit a wide shape into it; the others are laid out on the
// centred square of the shorter side. Parts of an icon often overlap, so a translucent `col` looks
// denser where they do.
void DrawIcon(ImDrawList* dl, Icon icon, const ImVec2& mn, const ImVec2& mx, uint32_t col) {
  float w = mx.x - mn.x, h = mx.y - mn.y;
  float s = std::min(w, h);
  // Also drops empty and inverted rectangles, whose shorter side is zero or negative, before any
  // size is derived from it.
  if (s <= 1) return;
  ImVec2 c((mn.x + mx.x) / 2, (mn.y + mx.y) / 2);
  // Most offsets below are fractions of this half side. A box of 64 by 40 gives s = 40, r = 20 and
  // a line width of 3.2.
  float r = s * 0.5f;
  // The floor of 1.5 pixels applies while `s` is below 18.75 and keeps the strokes of small icons
  // visible.
  float line = std::max(1.5f, s * 0.08f);
  ImU32 dark = Scale(col, 0.45f);
  // There is no default case: a value without a case of its own draws nothing.
  switch (icon) {
    case Icon::Panel:
      // The corner radius grows with the shorter side and stops at 14 pixels, reached at about 117
      // pixels, so large panels keep modest corners.
      dl->AddRectFilled(mn, mx, col, std::min(std::min(w, h) * 0.12f, 14.0f));
      break;
    case Icon::Fill:
      dl->AddRectFilled(mn, mx, col);
      break;
    case Icon::Nothing:
      break;
    case Icon::Frame:
    case Icon::FrameSelected:
      // Both frames share the corner radius and differ only in thickness: with a shorter side of
      // 200 the selected one is 10 pixels thick and the plain one 4.
      dl->AddRect(
          mn, mx, col, std::min(s * 0.1f, 12.0f), 0,
          icon == Icon::FrameSelected ? std::max(3.0f, s * 0.05f) : std::max(1.5f, s * 0.02f));
      break;
    case Icon::Link:
      // `k` takes -1 and 1, which puts one ring down and left of the centre and the other up and
      // right. The radius is half a ring's height, so its ends are round.
      for (int k = -1; k <= 1; k += 2) {
        ImVec2 cc(c.x + k * r * 0.28f, c.y - k * r * 0.28f);
        dl->AddRect(ImVec2(cc.x - r * 0.45f, cc.y - r * 0.22f),
                    ImVec2(cc.x + r * 0.45f, cc.y + r * 0.22f), col, r * 0.22f, 0, line);
      }
      break;
    case Icon::Touch:
      // The two arrows point away from each other. Each is 0.72 * r long, so the tails stop 0.09 *
      // r from the centre and the tips reach 0.81 * r.
      Arrow(dl, ImVec2(c.x - r * 0.45f, c.y), r * 0.8f, 3.14159f, col);
      Arrow(dl, ImVec2(c.x + r * 0.45f, c.y), r * 0.8f, 0, col);
      break;
    case Icon::Tilt: {
      float a = 0.35f, ca = std::cos(a), sa = std::sin(a);
      // Unlike the one in Arrow, this `P` takes offsets in pixels, already multiplied by `r`. It
      // turns them by 0.35 radians, about 20 degrees clockwise on screen.
      auto P = [&](float x, float y) {
        return ImVec2(c.x + x * ca - y * sa, c.y + x * sa + y * ca);
      };
      float hw = r * 0.8f, hh = r * 0.45f;
      dl->AddQuadFilled(P(-hw, -hh), P(hw, -hh), P(hw, hh), P(-hw, hh), col);
      dl->AddCircleFilled(P(hw * 0.75f, 0), r * 0.08f, dark);
      break;
    }
    case Icon::Lights:
      // A half circle bulging to the right; filling the path closes it with the straight left edge
      // and empties the path for the next shape.
      dl->PathArcTo(ImVec2(c.x - r * 0.1f, c.y), r * 0.5f, -1.5708f, 1.5708f, 12);
      dl->PathFillConvex(col);
      for (int i = -1; i <= 1; ++i) {
        float y = c.y + i * r * 0.3f;
        dl->AddLine(ImVec2(c.x - r * 0.3f, y), ImVec2(c.x - r * 0.85f, y + r * 0.1f), col, line);
      }
      break;
    case Icon::Lock:
    case Icon::Unlock: {
      ImVec2 b0(c.x - r * 0.6f, c.y - r * 0.05f), b1(c.x + r * 0.6f, c.y + r * 0.75f);
      // Moves the whole shackle to the right when unlocked. Its right leg is then at 0.73 * r,
      // outside the body's edge at 0.6 * r, and hangs free.
      float shift = icon == Icon::Unlock ? r * 0.35f : 0;
      dl->PathArcTo(ImVec2(c.x + shift, c.y - r * 0.12f), r * 0.38f, 3.14159f, 6.28318f, 12);
      dl->PathStroke(col, 0, line * 1.2f);
      dl->AddLine(ImVec2(c.x - r * 0.38f + shift, c.y - r * 0.12f),
                  ImVec2(c.x - r * 0.38f + shift, c.y), col, line * 1.2f);
      dl->AddLine(ImVec2(c.x + r * 0.38f + shift, c.y - r * 0.12f),
                  ImVec2(c.x + r * 0.38f + shift, c.y), col, line * 1.2f);
      // Drawn after the shackle because the legs run 0.05 * r below the body's top edge; the body
      // hides their ends.
      dl->AddRectFilled(b0, b1, col, r * 0.1f);
      dl->AddCircleFilled(ImVec2(c.x, c.y + r * 0.3f), r * 0.1f, dark);
      break;
    }
    case Icon::Star:
      StarShape(dl, c, r * 0.95f, col, true);
      break;
    case Icon::StarEmpty:
      StarShape(dl, c, r * 0.9f, col, false);
      break;
    case Icon::Coin:
      dl->AddCircleFilled(c, r * 0.9f, col, 24);
      dl->AddCircle(c, r * 0.68f, dark, 24, line * 0.7f);
      dl->AddRectFilled(ImVec2(c.x - r * 0.1f, c.y - r * 0.38f),
                        ImVec2(c.x + r * 0.1f, c.y + r * 0.38f), dark);
      break;
    case Icon::SoundOn:
    case Icon::SoundOff:
      Speaker(dl, c, s, col);
      if (icon == Icon::SoundOn) {
        // The waves have radii of 0.28 * s and 0.42 * s round a point 0.05 * s right of the
        // centre, so the outer one ends at 0.47 * s, just inside the square's edge at 0.5 * s.
        for (int k = 1; k <= 2; ++k) {
          dl->PathArcTo(ImVec2(c.x + 0.05f * s, c.y), s * (0.14f + 0.14f * k), -0.8f, 0.8f, 10);
          dl->PathStroke(col, 0, line * 0.8f);
        }
      } else {
        dl->AddLine(ImVec2(c.x + 0.15f * s, c.y - 0.15f * s),
                    ImVec2(c.x + 0.42f * s, c.y + 0.15f * s), col, line);
        dl->AddLine(ImVec2(c.x + 0.42f * s, c.y - 0.15f * s),
                    ImVec2(c.x + 0.15f * s, c.y + 0.15f * s), col, line);
      }
      break;
    case Icon::Music:
      dl->AddCircleFilled(ImVec2(c.x - r * 0.35f, c.y + r * 0.45f), r * 0.22f, col);
      dl->AddCircleFilled(ImVec2(c.x + r * 0.45f, c.y + r * 0.3f), r * 0.22f, col);
      dl->AddLine(ImVec2(c.x - r * 0.15f, c.y + r * 0.45f), ImVec2(c.x - r * 0.15f, c.y - r * 0.6f),
                  col, line);
      dl->AddLine(ImVec2(c.x + r * 0.65f, c.y + r * 0.3f), ImVec2(c.x + r * 0.65f, c.y - r * 0.75f),
                  col, line);
      // The beam is half a line wider on both sides, because the stems are strokes centred on
      // their x and would otherwise stick out past it.
      dl->AddQuadFilled(ImVec2(c.x - r * 0.15f - line / 2, c.y - r * 0.6f),
                        ImVec2(c.x + r * 0.65f + line / 2, c.y - r * 0.75f),
                        ImVec2(c.x + r * 0.65f + line / 2, c.y - r * 0.5f),
                        ImVec2(c.x - r * 0.15f - line / 2, c.y - r * 0.35f), col);
      break;
    case Icon::Gear:
      for (int i = 0; i < 8; ++i) {
        float a = i * 3.14159f / 4;
        // `d` points outwards along the tooth and `p` is `d` turned by a quarter. Stepping `hw`
        // along `p` on both sides gives a tooth of even width at any angle.
        ImVec2 d(std::cos(a), std::sin(a)), p(-d.y, d.x);
        float t0 = r * 0.55f, t1 = r * 0.9f, hw = r * 0.14f;
        dl->AddQuadFilled(ImVec2(c.x + d.x * t0 - p.x * hw, c.y + d.y * t0 - p.y * hw),
                          ImVec2(c.x + d.x * t1 - p.x * hw, c.y + d.y * t1 - p.y * hw),
                          ImVec2(c.x + d.x * t1 + p.x * hw, c.y + d.y * t1 + p.y * hw),
                          ImVec2(c.x + d.x * t0 + p.x * hw, c.y + d.y * t0 + p.y * hw), col);
      }
      // Covers the teeth's inner ends, which start at 0.55 * r, so teeth and disc read as one
      // piece. The dark hole has to follow it.
      dl->AddCircleFilled(c, r * 0.66f, col, 20);
      dl->AddCircleFilled(c, r * 0.28f, dark, 16);
      break;
    case Icon::Home:
      dl->AddTriangleFilled(ImVec2(c.x, c.y - r * 0.85f), ImVec2(c.x + r * 0.9f, c.y - r * 0.05f),
                            ImVec2(c.x - r * 0.9f, c.y - r * 0.05f), col);
      // The walls start 0.05 * r above the roof's lower edge, inside the triangle, so no seam
      // shows between them.
      dl->AddRectFilled(ImVec2(c.x - r * 0.6f, c.y - r * 0.1f),
                        ImVec2(c.x + r * 0.6f, c.y + r * 0.8f), col);
      dl->AddRectFilled(ImVec2(c.x - r * 0.18f, c.y + r * 0.3f),
                        ImVec2(c.x + r * 0.18f, c.y + r * 0.8f), dark);
      break;
    case Icon::Pause:
      dl->AddRectFilled(ImVec2(c.x - r * 0.55f, c.y - r * 0.7f),
                        ImVec2(c.x - r * 0.15f, c.y + r * 0.7f), col, r * 0.08f);
      dl->AddRectFilled(ImVec2(c.x + r * 0.15f, c.y - r * 0.7f),
                        ImVec2(c.x + r * 0.55f, c.y + r * 0.7f), col, r * 0.08f);
      break;
    case Icon::Play:
      dl->AddTriangleFilled(ImVec2(c.x - r * 0.5f, c.y - r * 0.75f), ImVec2(c.x + r * 0.75f, c.y),
                            ImVec2(c.x - r * 0.5f, c.y + r * 0.75f), col);
      break;
    case Icon::Restart:
      // Sweeps 5 radians, about 286 degrees, which leaves the ring open on the left.
      dl->PathArcTo(c, r * 0.62f, -2.4f, 2.6f, 20);
      dl->PathStroke(col, 0, line * 1.3f);
      Arrow(dl, ImVec2(c.x + std::cos(-2.4f) * r * 0.62f, c.y + std::sin(-2.4f) * r * 0.62f),
            r * 0.55f, -2.4f + 1.57f, col);
      break;
    case Icon::Share: {
      ImVec2 a(c.x + r * 0.55f, c.y - r * 0.55f), b(c.x - r * 0.55f, c.y),
          d(c.x + r * 0.55f, c.y + r * 0.55f);
      dl->AddLine(a, b, col, line);
      dl->AddLine(b, d, col, line);
      // The discs come after the lines so that they cover the line ends.
      for (ImVec2 p : {a, b, d}) dl->AddCircleFilled(p, r * 0.25f, col, 16);
      break;
    }
    case Icon::Camera:
      dl->AddRectFilled(ImVec2(c.x - r * 0.85f, c.y - r * 0.45f),
                        ImVec2(c.x + r * 0.85f, c.y + r * 0.6f), col, r * 0.12f);
      dl->AddRectFilled(ImVec2(c.x - r * 0.3f, c.y - r * 0.65f),
                        ImVec2(c.x + r * 0.3f, c.y - r * 0.4f), col);
      dl->AddCircleFilled(ImVec2(c.x, c.y + r * 0.07f), r * 0.36f, dark, 20);
      break;
    case Icon::Horn:
      dl->AddQuadFilled(
          ImVec2(c.x - r * 0.8f, c.y - r * 0.15f), ImVec2(c.x + r * 0.5f, c.y - r * 0.6f),
          ImVec2(c.x + r * 0.5f, c.y + r * 0.6f), ImVec2(c.x - r * 0.8f, c.y + r * 0.15f), col);
      dl->AddRectFilled(ImVec2(c.x + r * 0.5f, c.y - r * 0.7f),
                        ImVec2(c.x + r * 0.68f, c.y + r * 0.7f), col);
      break;
    case Icon::Hazard: {
      ImVec2 t0(c.x, c.y - r * 0.85f), t1(c.x + r * 0.9f, c.y + r * 0.7f),
          t2(c.x - r * 0.9f, c.y + r * 0.7f);
      dl->AddTriangle(t0, t1, t2, col, line * 1.4f);
      dl->AddTriangle(ImVec2(c.x, c.y - r * 0.35f), ImVec2(c.x + r * 0.42f, c.y + r * 0.42f),
                      ImVec2(c.x - r * 0.42f, c.y + r * 0.42f), col, line);
      break;
    }
    case Icon::IndicatorLeft:
    case Icon::IndicatorRight:
    case Icon::IndicatorLeftLit:
    case Icon::IndicatorRightLit: {
      bool lit = icon == Icon::IndicatorLeftLit || icon == Icon::IndicatorRightLit;
      bool right = icon == Icon::IndicatorRight || icon == Icon::IndicatorRightLit;
      // The indicators ignore `col`: lit is a full yellow, unlit a duller orange at 85% opacity.
      ImU32 c2 = lit ? IM_COL32(255, 210, 40, 255) : Scale(IM_COL32(190, 120, 40, 255), 1, 0.85f);
      Arrow(dl, c, r * 1.6f, right ? 0.0f : 3.14159f, c2);
      break;
    }
    case Icon::Brake:
    case Icon::Accelerator: {
      // A pedal seen from the driver's seat: a metal arm into a plate, the plate's rubber pad
      // with grip studs. The accelerator is tall and narrow, the brake wide.
      const bool gas = icon == Icon::Accelerator;
      const float hw = gas ? r * 0.42f : r * 0.68f, hh = gas ? r * 0.78f : r * 0.5f;
      const float top = c.y - hh, bottom = c.y + hh;
      const ImU32 metal = Scale(col, 0.62f, 1);
      // The arm begins 0.1 * r above the plate's lower edge and is drawn first, so the plate hides
      // where they join.
      dl->AddRectFilled(ImVec2(c.x - r * 0.09f, bottom - r * 0.1f),
                        ImVec2(c.x + r * 0.09f, c.y + r * 0.98f), metal, r * 0.05f);
      dl->AddQuadFilled(ImVec2(c.x - hw * 0.86f, top), ImVec2(c.x + hw * 0.86f, top),
                        ImVec2(c.x + hw, bottom), ImVec2(c.x - hw, bottom), col);
      const float inset = r * 0.1f;
      dl->AddRectFilled(ImVec2(c.x - hw * 0.86f + inset, top + inset),
                        ImVec2(c.x + hw - inset, bottom - inset), dark, r * 0.1f);
      const int cols = gas ? 2 : 4, rows = gas ? 5 : 3;
      for (int i = 0; i < cols; ++i) {
        for (int j = 0; j < rows; ++j) {
          // Spreads the studs evenly over 1.1 * hw: four columns stand at about -0.55, -0.18, 0.18
          // and 0.55 of `hw`. The test guards the division should `cols` become 1; the row step
          // below has no such test and needs at least two rows.
          const float x = c.x - hw * 0.55f + (cols > 1 ? i * hw * 1.1f / (cols - 1) : 0);
          // Keeps 2.2 insets free at both ends. For the accelerator that leaves 1.12 * r, so its
          // five rows are 0.28 * r apart.
          const float y = top + inset * 2.2f + j * (2 * hh - inset * 4.4f) / (rows - 1);
          dl->AddCircleFilled(ImVec2(x, y), r * 0.06f, Scale(col, 0.72f, 1), 8);
        }
      }
      break;
    }
    case Icon::Reverse: {
      // A round button with an R and an arrow curling back.
      dl->AddCircleFilled(c, r * 0.8f, dark, 24);
      dl->AddCircle(c, r * 0.8f, col, 24, line);
      // Takes ImGui's current font, so this icon needs a live ImGui context. The letter is sized
      // from `r`, not from the font's own size, and measured so that it can be centred.
      ImFont* font = ImGui::GetFont();
      const float px = r * 0.95f;
      const ImVec2 sz = font->CalcTextSizeA(px, FLT_MAX, 0, "R");
      dl->AddText(font, px, ImVec2(c.x - sz.x / 2, c.y - sz.y / 2), col, "R");
      break;
    }
    case Icon::Steering:
      dl->AddCircle(c, r * 0.82f, col, 32, line * 1.6f);
      dl->AddCircleFilled(c, r * 0.2f, col, 16);
      // Spokes to the left, to the right and down. They end at 0.8 * r, beneath the rim's stroke,
      // which is centred on 0.82 * r.
      for (float a : {3.14159f, 0.0f, 1.5708f}) {
        dl->AddLine(c, ImVec2(c.x + std::cos(a) * r * 0.8f, c.y + std::sin(a) * r * 0.8f), col,
                    line * 1.3f);
      }
      break;
    case Icon::Close:
      dl->AddLine(ImVec2(c.x - r * 0.6f, c.y - r * 0.6f), ImVec2(c.x + r * 0.6f, c.y + r * 0.6f),
                  col, line * 1.5f);
      dl->AddLine(ImVec2(c.x + r * 0.6f, c.y - r * 0.6f), ImVec2(c.x - r * 0.6f, c.y + r * 0.6f),
                  col, line * 1.5f);
      break;
    case Icon::Check:
      // Both strokes of the tick share the corner at (-0.15, 0.5) * r; moving it means changing
      // both calls.
      dl->AddLine(ImVec2(c.x - r * 0.65f, c.y), ImVec2(c.x - r * 0.15f, c.y + r * 0.5f), col,
                  line * 1.5f);
      dl->AddLine(ImVec2(c.x - r * 0.15f, c.y + r * 0.5f), ImVec2(c.x + r * 0.7f, c.y - r * 0.55f),
                  col, line * 1.5f);
      break;
    case Icon::ArrowRight:
      Arrow(dl, c, s * 0.9f, 0, col);
      break;
    case Icon::ArrowLeft:
      Arrow(dl, c, s * 0.9f, 3.14159f, col);
      break;
    case Icon::ArrowUp:
      Arrow(dl, c, s * 0.9f, -1.5708f, col);
      break;
    case Icon::ArrowDown:
      Arrow(dl, c, s * 0.9f, 1.5708f, col);
      break;
    case Icon::Bus:
      dl->AddRectFilled(ImVec2(c.x - r * 0.9f, c.y - r * 0.5f),
                        ImVec2(c.x + r * 0.9f, c.y + r * 0.35f), col, r * 0.12f);
      // Four windows, each 0.3 * r wide with 0.1 * r between them, run from -0.75 * r to 0.75 * r
      // and so sit centred on the body.
      for (int i = 0; i < 4; ++i) {
        float x = c.x - r * 0.75f + i * r * 0.4f;
        dl->AddRectFilled(ImVec2(x, c.y - r * 0.38f), ImVec2(x + r * 0.3f, c.y - r * 0.08f), dark);
      }
      dl->AddCircleFilled(ImVec2(c.x - r * 0.5f, c.y + r * 0.4f), r * 0.17f, dark);
      dl->AddCircleFilled(ImVec2(c.x + r * 0.5f, c.y + r * 0.4f), r * 0.17f, dark);
      break;
    case Icon::CargoContainer:
    case Icon::CargoTanker:
    case Icon::CargoCrates:
    case Icon::CargoPipes: {
      // A trailer side on, as wide as the picture allows at 2.2 : 1, its wheels underneath.
      const float tw = std::min(w, h * 2.2f) * 0.94f, th = tw / 2.2f;
      // `a` and `b` bound the load together with its deck. The bottom is only 0.28 * th below the
      // centre, which leaves room for the wheels. A box of 200 by 100 gives tw = 188 and th of
      // about 85.
      const ImVec2 a(c.x - tw / 2, c.y - th / 2), b(c.x + tw / 2, c.y + th * 0.28f);
      const ImU32 wheel = IM_COL32(30, 32, 38, 255);
      const ImU32 deck = IM_COL32(70, 74, 82, 255);
      const float wr = th * 0.17f;
      // A pair of wheels near the right end and a single one near the left. They are drawn before
      // the load, which then hides their tops.
      for (float k : {0.62f, 0.8f})
        dl->AddCircleFilled(ImVec2(a.x + tw * k, b.y + wr * 0.6f), wr, wheel, 16);
      dl->AddCircleFilled(ImVec2(a.x + tw * 0.12f, b.y + wr * 0.6f), wr, wheel, 16);
      if (icon == Icon::CargoContainer) {
        dl->AddRectFilled(a, b, col, th * 0.04f);
        for (int i = 1; i < 8; ++i) {
          const float x = a.x + tw * i / 8.0f;
          dl->AddLine(ImVec2(x, a.y + th * 0.06f), ImVec2(x, b.y - th * 0.06f), dark, line * 0.7f);
        }
        dl->AddRect(a, b, dark, th * 0.04f, 0, line * 0.6f);
      } else if (icon == Icon::CargoTanker) {
        dl->AddRectFilled(ImVec2(a.x, b.y - th * 0.12f), b, deck);
        // The radius asked for is more than half the tank's height of 0.6 * th; ImGui limits it to
        // about half, which gives round ends. The tank's underside dips 0.02 * th into the deck.
        dl->AddRectFilled(ImVec2(a.x + tw * 0.02f, a.y + th * 0.08f),
                          ImVec2(b.x - tw * 0.02f, b.y - th * 0.1f), col, th * 0.34f);
        dl->AddLine(ImVec2(a.x + tw * 0.1f, c.y - th * 0.06f),
                    ImVec2(b.x - tw * 0.1f, c.y - th * 0.06f), Scale(col, 1.25f), line * 0.8f);
        dl->AddRectFilled(ImVec2(c.x - tw * 0.06f, a.y), ImVec2(c.x + tw * 0.06f, a.y + th * 0.1f),
                          dark);
      } else {
        dl->AddRectFilled(ImVec2(a.x, b.y - th * 0.14f), b, deck);
        // The deck's upper surface, on which both crates and pipes stand.
        const float top = b.y - th * 0.14f;
        if (icon == Icon::CargoCrates) {
          // Three crates on the deck and one stacked on the middle one.
          const float cs = th * 0.48f;
          // Takes the crate's bottom left corner, so a stack is built by passing a smaller `y`.
          auto crate = [&](float x, float y) {
            const ImVec2 p0(x, y - cs), p1(x + cs, y);
            dl->AddRectFilled(p0, p1, col, 2);
            dl->AddLine(p0, p1, dark, line * 0.6f);
            dl->AddLine(ImVec2(p0.x, p1.y), ImVec2(p1.x, p0.y), dark, line * 0.6f);
            dl->AddRect(p0, p1, dark, 2, 0, line * 0.6f);
          };
          for (int i = 0; i < 3; ++i) crate(a.x + tw * 0.1f + i * cs * 1.15f, top);
          // Uses the same x as the middle crate (i = 1) and sits 1.02 crate heights up, which
          // leaves a thin gap between the two.
          crate(a.x + tw * 0.1f + cs * 1.15f, top - cs * 1.02f);
        } else {
          // Pipes lying along the deck, their open ends towards the rear.
          const float pr = th * 0.12f;
          // Each row is 1.8 * pr higher than the last, less than a pipe's diameter of 2 * pr, so
          // it overlaps the one below. Each is also shorter by `pr` at both ends, which makes the
          // stack taper.
          for (int row = 0; row < 3; ++row) {
            const float y = top - pr - row * pr * 1.8f;
            const float x0 = a.x + tw * 0.06f + row * pr, x1 = b.x - tw * 0.06f - row * pr;
            dl->AddRectFilled(ImVec2(x0, y - pr), ImVec2(x1, y + pr), col);
            dl->AddLine(ImVec2(x0, y + pr), ImVec2(x1, y + pr), dark, line * 0.5f);
            // The lighter disc is the pipe's end face and the smaller dark one its opening, so
            // they must follow the pipe's side in this order.
            dl->AddCircleFilled(ImVec2(x0, y), pr, Scale(col, 1.15f), 16);
            dl->AddCircleFilled(ImVec2(x0, y), pr * 0.55f, dark, 16);
          }
        }
      }
      break;
    }
    case Icon::Circle:
      dl->AddCircleFilled(c, r, col, 24);
      break;
    case Icon::Knob:
      dl->AddCircleFilled(c, r, col, 24);
      dl->AddCircle(c, r, dark, 24, line * 0.6f);
      break;
  }
}

}  // namespace bl::desktop
