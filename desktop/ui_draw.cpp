/*
 * Paints the game's canvas interface and the desktop's overlays with ImGui. LoadUiFonts supplies
 * the faces and the space for icons that UiDrawer keeps; its setters only store state, which the
 * next Draw reads. Draw needs an open ImGui frame: it sorts the canvases, walks each object tree
 * with DrawObject, then lays the focus ring, captions, controls card and notice on top, so the
 * order of calls decides what covers what. Texts pass through Tr as they are drawn and, apart from
 * advert boxes, are also recorded for drawnTexts.
 */
#include "desktop/ui_draw.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "desktop/icon_atlas.h"
#include "desktop/icons.h"
#include "desktop/scene_scan.h"
#include "desktop/translate.h"
#include "platform/animation.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace bl::desktop {

namespace {

// Adding 0.5 before the cast rounds to the nearest step: 0.5 gives 128. Values outside 0 to 1 are
// clamped, as they would spill into the neighbouring channel of the packed colour.
ImU32 ToU32(Color c, float alphaMul = 1) {
  auto q = [](float f) { return static_cast<int>(std::clamp(f, 0.0f, 1.0f) * 255 + 0.5f); };
  return IM_COL32(q(c.r), q(c.g), q(c.b), q(c.a * alphaMul));
}

// Alpha is left alone, so darkening a pressed button does not make it more transparent.
Color Mul(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Relies on the list being in ascending size, as LoadUiFonts fills it. The first face at least as
// large is taken, so glyphs are shrunk rather than enlarged: with 18, 36 and 72 loaded, 20 px uses
// the 36 face. Above 72 the largest is stretched. Null only for an empty list.
ImFont* Pick(const std::vector<std::pair<float, ImFont*>>& fonts, float px) {
  if (fonts.empty()) return nullptr;
  for (const auto& [size, f] : fonts)
    if (size >= px) return f;
  return fonts.back().second;
}

// Screen y grows downwards, so a positive angle turns the wheel clockwise.
void DrawSteeringWheel(ImDrawList* dl, ImVec2 c, float r, float angleDeg, ImU32 col) {
  float a0 = angleDeg * 3.14159265f / 180.0f;
  float line = std::max(2.0f, r * 0.14f);
  dl->AddCircle(c, r * 0.85f, col, 36, line);
  dl->AddCircleFilled(c, r * 0.22f, col, 16);
  // Spokes to the left, right and bottom; the top stays free for the mark.
  for (float a : {3.14159265f, 0.0f, 1.5707963f}) {
    float t = a + a0;
    dl->AddLine(c, ImVec2(c.x + std::cos(t) * r * 0.82f, c.y + std::sin(t) * r * 0.82f), col,
                line * 0.9f);
  }
  // A mark at the top shows how far it is turned.
  float top = -1.5707963f + a0;
  dl->AddCircleFilled(ImVec2(c.x + std::cos(top) * r * 0.85f, c.y + std::sin(top) * r * 0.85f),
                      line * 0.8f, IM_COL32(255, 200, 40, 255), 10);
}

}  // namespace

namespace {

// A face of `pattern` that fontconfig has, covering German's letters; empty when none.
std::string FontconfigFile(const char* pattern) {
  if (!FcInit()) return {};
  std::string out;
  FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!p) return {};
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("de"));
  FcPatternAddLangSet(p, FC_LANG, langs);
  // Both substitutions must come before FcFontMatch, which expects a pattern with the user's
  // configuration and the defaults already applied.
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result = FcResultNoMatch;
  if (FcPattern* m = FcFontMatch(nullptr, p, &result)) {
    FcChar8* file = nullptr;
    FcLangSet* has = nullptr;
    // FcFontMatch returns the closest face, not necessarily one that has the language asked for,
    // so the result is checked again. A face listing German for another territory is accepted. The
    // language set and the file name belong to the pattern m and are not freed here.
    const bool german =
        FcPatternGetLangSet(m, FC_LANG, 0, &has) == FcResultMatch &&
        FcLangSetHasLang(has, reinterpret_cast<const FcChar8*>("de")) != FcLangDifferentLang;
    // The name is copied into a string because its memory goes away with m below.
    if (german && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file) {
      const std::string f = reinterpret_cast<const char*>(file);
      // ImGui reads TrueType and OpenType outlines only.
      const std::string ext = f.size() > 4 ? f.substr(f.size() - 4) : "";
      if (ext == ".ttf" || ext == ".otf" || ext == ".TTF" || ext == ".OTF") out = f;
    }
    FcPatternDestroy(m);
  }
  FcLangSetDestroy(langs);
  FcPatternDestroy(p);
  return out;
}

}  // namespace

std::pair<std::string, std::string> FindUiFontFiles(const std::string& assetDir) {
  namespace fs = std::filesystem;
  // With an error code, exists reports a file system failure as false instead of throwing.
  std::error_code ec;
  const std::string reg = assetDir + "/fonts/DejaVuSans.ttf",
                    bold = assetDir + "/fonts/DejaVuSans-Bold.ttf";
  // Both faces must be present; with only one of them, both are looked up through fontconfig.
  if (fs::exists(reg, ec) && fs::exists(bold, ec)) return {reg, bold};
  return {FontconfigFile("DejaVu Sans,sans-serif:style=Book"),
          FontconfigFile("DejaVu Sans,sans-serif:weight=bold")};
}

// Must run before ImGui builds its font atlas, as it adds faces and a custom rectangle to it. The
// ranges array is static because ImGui keeps the pointer until that build; it holds inclusive
// pairs, ended by 0.
UiFonts LoadUiFonts(const std::string& assetDir) {
  UiFonts fonts;
  ImGuiIO& io = ImGui::GetIO();
  auto [reg, bold] = FindUiFontFiles(assetDir);
  // Latin-1 covers German's umlauts and ß, the arrows and dashes the texts use sit beyond it.
  static const ImWchar ranges[] = {0x0020, 0x00FF, 0x2013, 0x2026, 0x2190, 0x2193, 0};
  // Ascending order, which Pick depends on.
  const float sizes[] = {18, 36, 72};
  for (float s : sizes) {
    ImFont* f =
        reg.empty() ? nullptr : io.Fonts->AddFontFromFileTTF(reg.c_str(), s, nullptr, ranges);
    if (f) fonts.regular.emplace_back(s, f);
    ImFont* b =
        bold.empty() ? nullptr : io.Fonts->AddFontFromFileTTF(bold.c_str(), s, nullptr, ranges);
    if (b) fonts.bold.emplace_back(s, b);
  }
  // ImGui's built-in font stands in when no file could be loaded, so the regular list is never
  // empty. Together with the copy into the bold list below, this lets code after Pick use the font
  // without a null test.
  if (fonts.regular.empty()) fonts.regular.emplace_back(13.0f, io.Fonts->AddFontDefault());
  // Only reserves the space; the rectangle gets its place in the texture when the atlas is built.
  // UseIconAtlas passes the id on.
  fonts.iconRect = io.Fonts->AddCustomRectRegular(IconAtlas::kSide, IconAtlas::kSide);
  if (fonts.bold.empty()) fonts.bold = fonts.regular;
  return fonts;
}

// Each string is also a catalogue key, looked up by ControlsCard at drawing time, so changing a
// word or even the double space here needs the same change in the .po files. "F10  options" may be
// found as it stands or as "F{}  options".
const std::vector<ControlsCardColumn>& ControlsCardColumns() {
  // The keyboard and pad lines name the default bindings (desktop/input_map.cpp).
  static const std::vector<ControlsCardColumn> columns = {
      {"Keyboard",
       {"Up / W  drive", "Down / S  reverse", "Left, Right / A, D  steer", "Space  brake",
        "H  horn", "Q / E  indicators", "L  lights", "C  camera view", "P / Esc  pause",
        "F1  this help", "F3  frame rate", "F10  options", "F11  full screen"}},
      {"Mouse or touch",
       {"Hold the pedal on the right to drive", "Brake: the wide pedal", "Reverse: hold R",
        "Steer: the arrows or the wheel", "Indicators: the arrows at the top",
        "Hazard lights: the triangle", "Horn: hold the horn button", "Pause: top right"}},
      {"Game controller",
       {"Left stick  steer", "Right trigger  drive", "Left trigger  reverse", "A  brake", "B  horn",
        "X  lights", "Shoulder buttons  indicators", "Y  camera view", "Start  pause"}},
  };
  return columns;
}

// Mixes values that Draw resets each frame (dl, sizes, canvases, drawn) with state that must
// survive between frames, such as the star times, the component cache and the overlay settings.
struct UiDrawer::Impl {
  UiFonts fonts;
  ImDrawList* dl = nullptr;
  // Set apart, so a window of another shape stretches the layout. Text sizes follow sy alone,
  // which keeps the letters in proportion.
  float sx = 1, sy = 1;  // pixels per canvas unit
  int width = 0, height = 0;
  double now = 0;
  double gameTime = 0;
  std::vector<std::pair<int, GameObject*>> canvases;
  std::function<void(GameObject&)> canvasVisitor;
  const SceneScan* scan = nullptr;
  IconAtlas icons;
  // When a star sprite first showed, by image handle.
  struct Seen {
    // A handle index can be reused by another object; the generation tells the new one from the
    // old.
    uint32_t generation = 0;
    uint64_t lastFrame = 0;
    double since = 0;
  };
  std::vector<Seen> seen;
  uint64_t frame = 0;
  // Cached sprite → icon, by image handle.
  std::string notice;
  // On the same clock as the realTimeS given to Draw.
  double noticeUntil = 0;
  float textScale = 1;
  std::optional<Rect> ring;
  std::vector<std::string> captions;
  // Negative means the read-out is off, which also hides the scene's own labels.
  double fps = -1;
  bool advertPlaceholders = false;
  int card = 0;  // 0 none, 1 the first-run card, 2 help
  // Holds the texts as shown, after translation, in drawing order.
  std::vector<std::string> drawn;
  int lastInterstitials = 0;
  double interstitialUntil = 0;

  // Canvas y grows upwards and screen y downwards, so y is flipped here. The top left corner of a
  // canvas rectangle is therefore reached with y + height, and its bottom right with plain y.
  ImVec2 ToScreen(float x, float y) const { return ImVec2(x * sx, (kCanvasHeight - y) * sy); }

  // The components the walk reads, found once per object and again only when its component
  // list changes.
  struct UiParts {
    // Tells an unused slot from one that was looked up for generation 0 and version 0.
    bool filled = false;
    uint32_t generation = 0, version = 0;
    // These pointers are borrowed from the object's component list and hold only while its version
    // is unchanged, so they are not kept beyond a walk without passing the check in PartsOf.
    UiRect* rect = nullptr;
    const Animator* anim = nullptr;
    UiButton* button = nullptr;
    OnScreenControl* control = nullptr;
    PedalButton* pedal = nullptr;
    DashboardButton* dashboard = nullptr;
    UiImage* image = nullptr;
    UiSlider* slider = nullptr;
    UiText* text = nullptr;
    UiShineEffect* shine = nullptr;
    UiScrollView* scroll = nullptr;
    UiCanvas* canvas = nullptr;
  };
  std::vector<UiParts> parts;

  // A copy: the walk below may grow `parts` while it holds one.
  UiParts PartsOf(const GameObject& o) {
    uint32_t i = o.handleIndex();
    // Grows with 64 slots to spare, so a run of new objects does not resize the vector each time.
    if (i >= parts.size()) parts.resize(i + 64);
    UiParts& p = parts[i];
    // The generation catches a reused index, the version an added or removed component. Either way
    // the slot is filled again, including the nulls for kinds the object lacks.
    if (p.filled && p.generation == o.handleGeneration() && p.version == o.componentsVersion())
      return p;
    p = UiParts{};
    p.filled = true;
    p.generation = o.handleGeneration();
    p.version = o.componentsVersion();
    // The first of each kind, as GetComponent finds it.
    auto first = [](auto*& slot, Component* c) {
      using T = std::remove_reference_t<decltype(*slot)>;
      // The slot's own pointer type selects the cast, and a filled slot is left alone, so a
      // component can fill several slots if its class derives from several of these kinds.
      if (!slot) slot = dynamic_cast<T*>(c);
    };
    for (const auto& up : o.components()) {
      Component* c = up.get();
      first(p.rect, c);
      first(p.anim, c);
      first(p.button, c);
      first(p.control, c);
      first(p.pedal, c);
      first(p.dashboard, c);
      first(p.image, c);
      first(p.slider, c);
      first(p.text, c);
      first(p.shine, c);
      first(p.scroll, c);
      first(p.canvas, c);
    }
    return p;
  }

  // Seconds since this image was first seen (continuously) drawn.
  double ShownFor(const UiImage& img) {
    uint32_t i = img.handleIndex();
    if (i >= seen.size()) seen.resize(i + 64);
    Seen& s = seen[i];
    // One missed frame restarts the time. Last drawn in frame 10, an image continues in frame 11
    // (10 + 1 < 11 is false) but starts afresh in frame 12. A star that is hidden and shown again
    // thus pops again.
    if (s.generation != img.handleGeneration() || s.lastFrame + 1 < frame) {
      s.generation = img.handleGeneration();
      s.since = now;
    }
    s.lastFrame = frame;
    return now - s.since;
  }

  void Text(const UiText& t, ImVec2 mn, ImVec2 mx, float alpha) {
    if (t.text.empty()) return;
    const std::string shownText = Tr(t.text);
    drawn.push_back(shownText);
    // The floor of 4 px keeps the size positive in tiny windows or at small text scales.
    float px = std::max(4.0f, t.fontSize * sy * textScale);
    ImFont* f = Pick(t.bold ? fonts.bold : fonts.regular, px);
    if (!f) return;
    float wrap = mx.x - mn.x;
    // A box of 8 px or less would break the text after nearly every letter, so it gets no wrapping
    // (0 to ImGui). The drawing calls below must use the same wrap width, or the alignment would
    // rest on a size that is not the one drawn.
    ImVec2 size = f->CalcTextSizeA(px, FLT_MAX, wrap > 8 ? wrap : 0, shownText.c_str());
    float x = mn.x, y = mn.y;
    // Starts from the upper left corner and moves only the axes the alignment names. In a box from
    // x 100 to 300, a centred text 80 px wide starts at 160.
    switch (t.align) {
      case TextAlign::UpperLeft:
        break;
      case TextAlign::UpperCenter:
        x = (mn.x + mx.x - size.x) / 2;
        break;
      case TextAlign::MiddleLeft:
        y = (mn.y + mx.y - size.y) / 2;
        break;
      case TextAlign::MiddleCenter:
        x = (mn.x + mx.x - size.x) / 2;
        y = (mn.y + mx.y - size.y) / 2;
        break;
      case TextAlign::MiddleRight:
        x = mx.x - size.x;
        y = (mn.y + mx.y - size.y) / 2;
        break;
      case TextAlign::LowerCenter:
        x = (mn.x + mx.x - size.x) / 2;
        y = mx.y - size.y;
        break;
    }
    // A soft shadow keeps white text readable over the 3D view.
    ImU32 col = ToU32(t.color, alpha);
    // The shadow's alpha follows the text's, so both fade together.
    ImU32 shadow = IM_COL32(0, 0, 0, static_cast<int>(110 * t.color.a * alpha));
    // Five hundredths of the size, 1.8 px for 36 px text, and at least one pixel so that small
    // text keeps its shadow.
    float off = std::max(1.0f, px * 0.05f);
    dl->AddText(f, px, ImVec2(x + off, y + off), shadow, shownText.c_str(), nullptr,
                wrap > 8 ? wrap : 0);
    dl->AddText(f, px, ImVec2(x, y), col, shownText.c_str(), nullptr, wrap > 8 ? wrap : 0);
  }

  // Draws the object first and its children after it, in order, so later siblings and deeper
  // objects lie on top. The alpha passed in is the product of the fades above. An object without
  // an enabled rectangle draws nothing itself but still hands its alpha to its children.
  void DrawObject(GameObject& o, float alpha) {
    if (!o.activeSelf()) return;
    // Scaled to nothing: the object stays active but shows nothing (the finish line hides the
    // driving controls this way). Other scales are drawn at their laid-out size.
    const Vec3 scale = o.transform().localScale();
    if (scale.x == 0 || scale.y == 0) return;
    const UiParts parts = PartsOf(o);
    UiRect* rect = parts.rect;
    bool pushedClip = false;
    if (rect && rect->enabled()) {
      Rect r = rect->canvasRect();
      ImVec2 mn = ToScreen(r.x, r.y + r.height), mx = ToScreen(r.x + r.width, r.y);
      float a = alpha;
      float pop = 1;
      // Animated looks.
      const Animator* anim = parts.anim;
      float border = -1;
      if (anim && anim->isLive() && !anim->currentState().empty()) {
        const std::string& st = anim->currentState();
        // Clamped, so a finished fade or border stays at its end state. The blink takes the
        // unclamped time instead, as it needs the fraction of each round: full for the first half,
        // 0.35 for the second.
        float t = Clamp01(anim->currentNormalizedTime());
        if (st == "UIBorderIn")
          border = t;
        else if (st == "UIBorderOut")
          border = 1 - t;
        else if (st.find("Fade") != std::string::npos)
          a *= t;
        else if (st.find("Blink") != std::string::npos)
          a *= std::fmod(anim->currentNormalizedTime(), 1.0f) < 0.5f ? 1.0f : 0.35f;
      }
      // A border state shows black bars at the top and bottom in place of the object's image,
      // which is skipped below. In a box 1080 px high, halfway through, each bar is 1080 * 0.12 *
      // 0.5 = 64.8 px.
      if (border >= 0) {
        float bar = (mx.y - mn.y) * 0.12f * border;
        if (bar > 0.5f) {
          dl->AddRectFilled(mn, ImVec2(mx.x, mn.y + bar),
                            IM_COL32(0, 0, 0, static_cast<int>(255 * alpha)));
          dl->AddRectFilled(ImVec2(mn.x, mx.y - bar), mx,
                            IM_COL32(0, 0, 0, static_cast<int>(255 * alpha)));
        }
      }
      UiButton* button = parts.button;
      // A press may come from the button, the on-screen control or the pedal on the same object;
      // one of them is enough to darken the image.
      bool pressed = false, faded = false;
      if (button && button->enabled()) {
        pressed = button->pressed();
        faded = !button->interactable;
      }
      if (auto* oc = parts.control; oc && oc->enabled()) pressed |= oc->pressed();
      if (auto* pb = parts.pedal; pb && pb->enabled()) pressed |= pb->pressed();
      bool lit = false;
      if (auto* db = parts.dashboard; db && db->enabled()) lit = db->lit();
      UiImage* img = parts.image;
      UiSlider* slider = parts.slider;
      // A slider draws its own track, in its image's colour.
      // A clear image (a touch zone) costs a software rasteriser its blended pixels for nothing.
      if (img && img->enabled() && border < 0 && !slider && img->color.a * a > 0.003f) {
        Color c = img->color;
        // The three looks build on each other: a pressed and disabled button is darkened twice and
        // then drawn at half its alpha.
        if (pressed) c = Mul(c, 0.72f);
        if (faded) c = {c.r * 0.78f, c.g * 0.78f, c.b * 0.78f, c.a * 0.5f};
        if (lit)
          c = {std::min(1.0f, c.r * 1.2f + 0.15f), std::min(1.0f, c.g * 1.2f + 0.12f), c.b, c.a};
        Icon icon = img->sprite.icon;
        if (icon == Icon::Star) {
          double shown = ShownFor(*img);
          // Runs for 0.35 s. The scale starts at 0.4, is 1 + 0.35 - 0.3 = 1.05 halfway, and ends
          // at exactly 1, so there is no jump when the animation stops.
          float k = static_cast<float>(std::min(1.0, shown / 0.35));
          // Overshoot then settle.
          pop = k < 1 ? 1.0f + 0.35f * std::sin(k * 3.14159f) - (1 - k) * 0.6f : 1.0f;
          pop = std::max(0.05f, pop);
        }
        ImVec2 cmn = mn, cmx = mx;
        if (pop != 1) {
          ImVec2 cc((mn.x + mx.x) / 2, (mn.y + mx.y) / 2);
          // Scaled about the middle, so the star grows in place.
          cmn = ImVec2(cc.x + (mn.x - cc.x) * pop, cc.y + (mn.y - cc.y) * pop);
          cmx = ImVec2(cc.x + (mx.x - cc.x) * pop, cc.y + (mx.y - cc.y) * pop);
        }
        float fill = Clamp01(img->fillAmount);
        // Moves the right edge instead of clipping: a 200 px wide image with a fill of 0.25 is
        // drawn 50 px wide, with its shape fitted into that width.
        if (fill < 1) cmx.x = cmn.x + (cmx.x - cmn.x) * fill;
        auto* oc = parts.control;
        const ImU32 col = ToU32(c, a);
        // The key identifies the drawing to IconAtlas, so it has to cover what the lambdas below
        // draw from: box, colour, icon and the extras each branch mixes in. A value newly used in
        // a lambda belongs in the key as well.
        uint64_t key = kKeySeed;
        for (float f : {cmn.x, cmn.y, cmx.x, cmx.y}) key = MixKey(key, f);
        key = MixKey(key, col);
        key = MixKey(key, icon);
        if (oc && oc->role == OnScreenRole::Wheel) {
          const float angle = oc->wheelAngleDeg();
          // The tags 1, 2 and 3 keep the branches apart, so a wheel and a panel with the same box
          // and colour do not share a key.
          icons.Draw(dl, MixKey(MixKey(key, 1), angle), [&](ImDrawList* d) {
            ImVec2 cc((cmn.x + cmx.x) / 2, (cmn.y + cmx.y) / 2);
            DrawSteeringWheel(d, cc, std::min(cmx.x - cmn.x, cmx.y - cmn.y) / 2, angle, col);
          });
        } else if (IsShapeIcon(icon)) {
          const float alpha = a;
          icons.Draw(dl, MixKey(MixKey(key, 2), button != nullptr), [&](ImDrawList* d) {
            if (button)
              d->AddRectFilled(cmn, cmx, ToU32(Mul({0.1f, 0.12f, 0.16f, 0.55f}, 1), alpha),
                               (cmx.y - cmn.y) * 0.2f);
            // On a button the icon sits inside a dark backing plate, 12 px from its edges when the
            // button is 100 px high. Without a button it fills the whole box, which is why the key
            // records whether there is one.
            float pad = button ? (cmx.y - cmn.y) * 0.12f : 0;
            DrawIcon(d, icon, ImVec2(cmn.x + pad, cmn.y + pad), ImVec2(cmx.x - pad, cmx.y - pad),
                     col);
          });
        } else {
          // The highlight goes away while the button is held, which makes it look pushed in.
          const bool edge = button && !pressed;
          const float ca = c.a * a;
          icons.Draw(dl, MixKey(MixKey(MixKey(key, 3), edge), ca), [&](ImDrawList* d) {
            DrawIcon(d, Icon::Panel, cmn, cmx, col);
            if (edge) {
              // A lighter top edge gives buttons some depth.
              d->AddRectFilled(cmn, ImVec2(cmx.x, cmn.y + (cmx.y - cmn.y) * 0.08f),
                               IM_COL32(255, 255, 255, static_cast<int>(40 * ca)),
                               (cmx.y - cmn.y) * 0.1f);
            }
          });
        }
      }
      if (UiSlider* sl = slider; sl && sl->enabled()) {
        float range = sl->maxValue - sl->minValue;
        // With equal limits the division is skipped and the slider reads as empty. From 1 to 5, a
        // value of 2 gives (2 - 1) / 4 = 0.25 of the track.
        float t = range != 0 ? Clamp01((sl->value() - sl->minValue) / range) : 0;
        float cy = (mn.y + mx.y) / 2, h = std::max(4.0f, (mx.y - mn.y) * 0.35f);
        Color track = img && img->enabled() ? img->color : Color{0.16f, 0.17f, 0.2f, 0.8f};
        dl->AddRectFilled(ImVec2(mn.x, cy - h / 2), ImVec2(mx.x, cy + h / 2), ToU32(track, a),
                          h / 2);
        float fx = mn.x + (mx.x - mn.x) * t;
        dl->AddRectFilled(ImVec2(mn.x, cy - h / 2), ImVec2(fx, cy + h / 2),
                          IM_COL32(60, 190, 90, static_cast<int>(255 * a)), h / 2);
        // Only a slider the player can move gets a knob; otherwise it looks like a progress bar.
        if (sl->interactable)
          dl->AddCircleFilled(ImVec2(fx, cy), (mx.y - mn.y) * 0.45f,
                              IM_COL32(245, 245, 245, static_cast<int>(255 * a)), 20);
      }
      if (auto* tx = parts.text; tx && tx->enabled()) Text(*tx, mn, mx, a);
      if (auto* sh = parts.shine; sh && sh->enabled()) {
        // In 2.2 s the band moves from 0.3 widths left of the box to 0.3 widths right of it. It
        // reaches 0.15 widths to either side of x, so it is wholly outside at both ends and the
        // clip hides the jump back.
        float period = 2.2f, t = static_cast<float>(std::fmod(now, period) / period);
        float w = mx.x - mn.x, x = mn.x - w * 0.3f + t * w * 1.6f;
        dl->PushClipRect(mn, mx, true);
        dl->AddQuadFilled(ImVec2(x, mn.y), ImVec2(x + w * 0.15f, mn.y), ImVec2(x, mx.y),
                          ImVec2(x - w * 0.15f, mx.y),
                          IM_COL32(255, 255, 255, static_cast<int>(90 * a)));
        dl->PopClipRect();
      }
      if (auto* sv = parts.scroll; sv && sv->enabled()) {
        // Stays in force while the children are drawn and is popped after the loop, which cuts
        // scrolled content at the edges of the view. It is intersected with the clip already set,
        // so nested views cannot draw outside their parent.
        dl->PushClipRect(mn, mx, true);
        pushedClip = true;
      }
      // Children inherit the animated fade, but not the disabled or pressed look, which touched
      // only the image's colour.
      alpha = a;
    }
    for (size_t i = 0; i < o.childCount(); ++i) {
      GameObject* c = o.child(i);
      if (!c || PartsOf(*c).canvas) continue;  // nested canvases draw in their own turn
      DrawObject(*c, alpha);
    }
    if (pushedClip) dl->PopClipRect();
  }

  void Adverts(Engine& engine) {
    bl::Adverts& ads = engine.adverts();
    ImFont* f = Pick(fonts.bold, 24 * sy);
    auto banner = [&](ImVec2 mn, ImVec2 mx, const char* text) {
      dl->AddRectFilled(mn, mx, IM_COL32(235, 235, 240, 235), 6);
      dl->AddRect(mn, mx, IM_COL32(120, 120, 130, 255), 6, 0, 2);
      // The text is at most 28 canvas units high, and never more than 40 % of the box, so it fits
      // flat banners.
      float px = std::min(28 * sy, (mx.y - mn.y) * 0.4f);
      ImVec2 sz = f->CalcTextSizeA(px, FLT_MAX, 0, text);
      dl->AddText(f, px, ImVec2((mn.x + mx.x - sz.x) / 2, (mn.y + mx.y - sz.y) / 2),
                  IM_COL32(90, 90, 100, 255), text);
    };
    const std::string advert = Tr("Advert");
    if (ads.topBannerVisible())
      banner(ToScreen(960 - 364, 1080), ToScreen(960 + 364, 1080 - 90), advert.c_str());
    if (ads.bottomLeftBannerVisible()) banner(ToScreen(0, 250), ToScreen(300, 0), advert.c_str());
    int n = ads.interstitialCount();
    // Only a rise in the count starts the 1.5 s display; several adverts counted since the last
    // call show as one.
    if (n > lastInterstitials) interstitialUntil = now + 1.5;
    lastInterstitials = n;
    if (now < interstitialUntil) {
      dl->AddRectFilled(ImVec2(0, 0), ImVec2(static_cast<float>(width), static_cast<float>(height)),
                        IM_COL32(0, 0, 0, 170));
      banner(ToScreen(560, 800), ToScreen(1360, 280), advert.c_str());
    }
  }

  // The controls card: how to drive with each kind of input, over a dimmed game.
  void ControlsCard(bool firstRun) {
    const auto& columns = ControlsCardColumns();
    dl->AddRectFilled(ImVec2(0, 0), ImVec2(float(width), float(height)), IM_COL32(0, 0, 0, 140));
    const ImVec2 mn = ToScreen(210, 960), mx = ToScreen(1710, 150);
    dl->AddRectFilled(mn, mx, IM_COL32(18, 22, 32, 240), 16 * sy);
    dl->AddRect(mn, mx, IM_COL32(255, 215, 64, 255), 16 * sy, 0, 3 * sy);
    // Takes the size in canvas units but the position in pixels, so callers convert positions with
    // ToScreen first.
    auto text = [&](ImFont* f, float sizeCanvas, ImVec2 at, ImU32 col, const std::string& s) {
      dl->AddText(f, sizeCanvas * sy, at, col, s.c_str());
      drawn.push_back(s);
    };
    const std::string title = Tr("Controls");
    ImFont* big = Pick(fonts.bold, 56 * sy);
    ImVec2 tsz = big->CalcTextSizeA(56 * sy, FLT_MAX, 0, title.c_str());
    text(big, 56, ImVec2((mn.x + mx.x - tsz.x) / 2, ToScreen(0, 930).y),
         IM_COL32(255, 215, 64, 255), title);
    ImFont* head = Pick(fonts.bold, 34 * sy);
    ImFont* body = Pick(fonts.regular, 27 * sy);
    for (size_t c = 0; c < columns.size(); ++c) {
      // Columns start at canvas x 260, 750 and 1240, within the card's 210 to 1710; a fourth would
      // start at 1730, outside it.
      const float x = ToScreen(260 + 490.0f * static_cast<float>(c), 0).x;
      float y = ToScreen(0, 830).y;
      text(head, 34, ImVec2(x, y), IM_COL32(255, 255, 255, 255), Tr(columns[c].title));
      // The list starts 52 units below the heading, at canvas y 778, and moves down by 38 a line.
      // The thirteen keyboard lines put the last at 322, so two more would still clear the foot at
      // 210.
      y += 52 * sy;
      for (const char* line : columns[c].lines) {
        text(body, 27, ImVec2(x, y), IM_COL32(215, 220, 230, 255), Tr(line));
        y += 38 * sy;
      }
    }
    const std::string foot = Tr(firstRun ? kControlsCardFirstRunFoot : kControlsCardHelpFoot);
    ImVec2 fsz = body->CalcTextSizeA(27 * sy, FLT_MAX, 0, foot.c_str());
    text(body, 27, ImVec2((mn.x + mx.x - fsz.x) / 2, ToScreen(0, 210).y),
         IM_COL32(255, 215, 64, 255), foot);
  }

  // Label rectangles and font sizes are already in pixels, so neither ToScreen nor the scales are
  // applied. Text is not wrapped and may run past its rectangle.
  void Labels(const Gui& gui) {
    for (const Gui::Label& l : gui.labels()) {
      float px = static_cast<float>(std::max(4, l.style.fontSize));
      ImFont* f = Pick(fonts.regular, px);
      ImVec2 mn(l.rectPx.x, l.rectPx.y),
          mx(l.rectPx.x + l.rectPx.width, l.rectPx.y + l.rectPx.height);
      const std::string text = Tr(l.text);
      drawn.push_back(text);
      ImVec2 size = f->CalcTextSizeA(px, FLT_MAX, 0, text.c_str());
      float x = mn.x, y = mn.y;
      // The two axes are settled separately; an alignment that none of these tests names on an
      // axis keeps the left or top edge.
      if (l.style.align == TextAlign::UpperCenter || l.style.align == TextAlign::MiddleCenter ||
          l.style.align == TextAlign::LowerCenter)
        x = (mn.x + mx.x - size.x) / 2;
      if (l.style.align == TextAlign::MiddleRight) x = mx.x - size.x;
      if (l.style.align == TextAlign::MiddleLeft || l.style.align == TextAlign::MiddleCenter ||
          l.style.align == TextAlign::MiddleRight)
        y = (mn.y + mx.y - size.y) / 2;
      if (l.style.align == TextAlign::LowerCenter) y = mx.y - size.y;
      dl->AddText(f, px, ImVec2(x, y), ToU32(l.style.textColor), text.c_str());
    }
  }
};

UiDrawer::UiDrawer(UiFonts fonts) : impl_(std::make_unique<Impl>()) {
  impl_->fonts = std::move(fonts);
  // Made once and reused by each Draw. It tests the whole chain of parents, since DrawObject
  // starts at the canvas and would not notice an inactive object above it.
  impl_->canvasVisitor = [this](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    auto* c = impl_->PartsOf(o).canvas;
    if (c && c->enabled()) impl_->canvases.emplace_back(c->sortOrder, &o);
  };
}

UiDrawer::~UiDrawer() = default;

// Replaces the notice before it. The second argument is the moment it ends, not how long it lasts.
void UiDrawer::ShowNotice(std::string text, double untilRealTimeS) {
  impl_->notice = std::move(text);
  impl_->noticeUntil = untilRealTimeS;
}

// The scan is borrowed and read at each Draw, so it must outlive its use here; null returns to
// searching the engine's objects.
void UiDrawer::UseSceneScan(const SceneScan* scan) { impl_->scan = scan; }
int UiDrawer::shapesFromAtlas() const { return impl_->icons.drawnFromAtlas(); }
void UiDrawer::UseIconAtlas(bool on) {
  impl_->icons.Init(on ? ImGui::GetIO().Fonts : nullptr, impl_->fonts.iconRect);
}
void UiDrawer::SetTextScale(float scale) { impl_->textScale = scale; }
// In canvas units, converted at drawing time so the ring follows a resized window; an empty value
// removes it.
void UiDrawer::SetFocusRing(std::optional<Rect> canvasRect) { impl_->ring = canvasRect; }
void UiDrawer::SetCaptions(std::vector<std::string> lines) { impl_->captions = std::move(lines); }
void UiDrawer::SetFrameRate(double fps) { impl_->fps = fps; }
void UiDrawer::SetAdvertPlaceholders(bool on) { impl_->advertPlaceholders = on; }
// The two kinds of card differ only in the line at the foot.
void UiDrawer::ShowControlsCard(bool firstRun) { impl_->card = firstRun ? 1 : 2; }
void UiDrawer::HideControlsCard() { impl_->card = 0; }
bool UiDrawer::controlsCardShown() const { return impl_->card != 0; }
// The list is cleared and refilled by the next Draw; copy it to keep it longer.
const std::vector<std::string>& UiDrawer::drawnTexts() const { return impl_->drawn; }
ImFont* UiDrawer::FontFor(float px) const { return Pick(impl_->fonts.regular, px); }

void UiDrawer::Draw(Engine& engine, const Gui& gui, int width, int height, double realTimeS) {
  Impl& s = *impl_;
  // Under ImGui's own windows (the options screen and its button).
  s.dl = ImGui::GetBackgroundDrawList();
  s.width = width;
  s.height = height;
  s.sx = width / kCanvasWidth;
  s.sy = height / kCanvasHeight;
  s.now = realTimeS;
  // Advanced once before the walk, as ShownFor compares frame numbers to see whether an image was
  // drawn without a gap.
  ++s.frame;
  s.drawn.clear();
  s.canvases.clear();
  if (s.scan)
    s.canvases = s.scan->canvases();
  else
    engine.ForEachObject(s.canvasVisitor);
  // Higher orders are painted later and so lie on top. The stable sort keeps canvases of equal
  // order in the sequence they were found, so they do not swap places between frames.
  std::stable_sort(s.canvases.begin(), s.canvases.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [order, obj] : s.canvases) s.DrawObject(*obj, 1.0f);
  // The scene's own frame-rate label shows only with the read-out asked for.
  if (s.fps >= 0) s.Labels(gui);
  if (s.ring) {
    // Yellow over a dark edge: seen on light and dark buttons alike.
    const Rect& r = *s.ring;
    const float pad = 6 * s.sy;
    ImVec2 mn = s.ToScreen(r.x, r.y + r.height), mx = s.ToScreen(r.x + r.width, r.y);
    // Grown outwards on all sides, so the ring surrounds the control instead of covering its edge.
    mn = ImVec2(mn.x - pad, mn.y - pad);
    mx = ImVec2(mx.x + pad, mx.y + pad);
    const float round = std::min(mx.y - mn.y, mx.x - mn.x) * 0.15f;
    s.dl->AddRect(mn, mx, IM_COL32(0, 0, 0, 200), round, 0, std::max(3.0f, 9 * s.sy));
    s.dl->AddRect(mn, mx, IM_COL32(255, 210, 40, 255), round, 0, std::max(2.0f, 5 * s.sy));
  }
  // The desktop has no advert network: the boxes are drawn only to check layouts.
  if (s.advertPlaceholders) s.Adverts(engine);
  // Captions: white on a dark band above the driving controls, one line each.
  if (!s.captions.empty()) {
    const float px = 34 * s.sy * s.textScale;
    ImFont* f = Pick(s.fonts.bold, px);
    float y = height - 300 * s.sy;
    // Stacked from the bottom up: the last caption sits lowest and earlier ones go above it, so
    // more lines never push the text down onto the controls.
    for (auto it = s.captions.rbegin(); it != s.captions.rend(); ++it) {
      const std::string line = Tr(*it);
      s.drawn.push_back(line);
      ImVec2 sz = f->CalcTextSizeA(px, FLT_MAX, 0, line.c_str());
      ImVec2 mn(width / 2.0f - sz.x / 2 - 16 * s.sx, y - sz.y - 8 * s.sy),
          mx(width / 2.0f + sz.x / 2 + 16 * s.sx, y + 8 * s.sy);
      s.dl->AddRectFilled(mn, mx, IM_COL32(0, 0, 0, 190), 8 * s.sy);
      s.dl->AddText(f, px, ImVec2(width / 2.0f - sz.x / 2, y - sz.y), IM_COL32(255, 255, 255, 255),
                    line.c_str());
      y = mn.y - 6 * s.sy;
    }
  }
  // After the captions, so the card's dimming covers them too.
  if (s.card) s.ControlsCard(s.card == 1);
  // With labels in the gui, Labels has already drawn the scene's own, and a second read-out is not
  // added.
  if (s.fps >= 0 && gui.labels().empty()) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f FPS", s.fps);
    s.drawn.push_back(text);
    const float px = 26 * s.sy;
    ImFont* f = Pick(s.fonts.bold, px);
    ImVec2 sz = f->CalcTextSizeA(px, FLT_MAX, 0, text);
    // The bottom left corner, under the steering arrows: the top left holds the HUD's panels.
    const float y = static_cast<float>(height) - 16 - sz.y;
    s.dl->AddRectFilled(ImVec2(8, y - 4), ImVec2(20 + sz.x, y + 4 + sz.y), IM_COL32(0, 0, 0, 160),
                        4);
    s.dl->AddText(f, px, ImVec2(14, y), IM_COL32(120, 255, 140, 255), text);
  }
  // Drawn last, so it shows even over the controls card. An expired notice stays stored but is
  // skipped from the moment realTimeS reaches its end.
  if (!s.notice.empty() && realTimeS < s.noticeUntil) {
    ImFont* f = Pick(s.fonts.bold, 30 * s.sy);
    float px = 30 * s.sy;
    const std::string notice = Tr(s.notice);
    s.drawn.push_back(notice);
    ImVec2 sz = f->CalcTextSizeA(px, FLT_MAX, 0, notice.c_str());
    ImVec2 c(width / 2.0f, height - 120 * s.sy);
    ImVec2 mn(c.x - sz.x / 2 - 20 * s.sx, c.y - sz.y / 2 - 12 * s.sy),
        mx(c.x + sz.x / 2 + 20 * s.sx, c.y + sz.y / 2 + 12 * s.sy);
    s.dl->AddRectFilled(mn, mx, IM_COL32(20, 20, 24, 220), 10 * s.sy);
    s.dl->AddText(f, px, ImVec2(c.x - sz.x / 2, c.y - sz.y / 2), IM_COL32(255, 255, 255, 255),
                  notice.c_str());
  }
  // Called once per Draw, after the last icon has been requested.
  s.icons.EndFrame();
}

}  // namespace bl::desktop
