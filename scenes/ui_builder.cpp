/*
 * Builds the game's UI objects in code and estimates text widths so that labels fit their boxes.
 * Node and FillNode make the placed objects to which the other builders add an image, text, button
 * or slider. Button picks its label size through FitFontSize, which shrinks the font until
 * TextFits accepts the line count from WrappedLines. SameLabelSize can then even out a finished
 * row, finding the labels by the child name that Button gives them.
 */
#include "scenes/ui_builder.h"

#include <algorithm>

#include "menus/menu_manager.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "presentation/ui_effects.h"

namespace bl::scenes::ui {

namespace {

// Advance widths of DejaVu Sans in em.
constexpr float kUpper[26] = {0.684f, 0.686f, 0.698f, 0.770f, 0.632f, 0.575f, 0.775f,
                              0.752f, 0.295f, 0.295f, 0.656f, 0.557f, 0.863f, 0.748f,
                              0.787f, 0.603f, 0.787f, 0.695f, 0.635f, 0.611f, 0.732f,
                              0.684f, 0.989f, 0.685f, 0.611f, 0.685f};
constexpr float kLower[26] = {0.613f, 0.635f, 0.550f, 0.635f, 0.615f, 0.352f, 0.635f,
                              0.634f, 0.278f, 0.278f, 0.579f, 0.278f, 0.974f, 0.634f,
                              0.612f, 0.635f, 0.635f, 0.411f, 0.521f, 0.392f, 0.634f,
                              0.592f, 0.818f, 0.592f, 0.592f, 0.525f};

// Takes an unsigned byte: as a negative char, the bytes of a multi-byte letter would miss the 0x80
// test below.
float Advance(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return kUpper[c - 'A'];
  if (c >= 'a' && c <= 'z') return kLower[c - 'a'];
  if (c >= '0' && c <= '9') return 0.636f;
  switch (c) {
    case ' ':
    case '.':
    case ',':
      return 0.318f;
    case ':':
    case ';':
    case '/':
    case '!':
      return 0.4f;
    default:
      // Bytes of a multi-byte letter: the lead byte counts as a wide glyph, the rest as none.
      if (c >= 0x80) return c >= 0xC0 ? 0.9f : 0.0f;
      return 0.6f;
  }
}

}  // namespace

// Adds up advances without kerning and scales by the font size: "Go" is 0.775 + 0.612 = 1.387 em,
// so 27.74 wide at size 20.
float TextWidth(std::string_view text, float fontSize) {
  float em = 0;
  for (unsigned char c : text) em += Advance(c);
  return em * fontSize;
}

// Greedy word wrap, paragraph by paragraph. Returns 0 when a single word is wider than the box,
// which TextFits takes as not fitting.
int WrappedLines(std::string_view text, float fontSize, float width) {
  int lines = 0;
  size_t start = 0;
  // With <= rather than <, empty text counts as one line and a trailing newline adds an empty last
  // line.
  while (start <= text.size()) {
    // find gives npos, the largest size_t, when there is no further newline; min turns that into
    // the end of the text.
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view paragraph = text.substr(start, end - start);
    float line = -1;  // width of the current line, -1 before its first word
    ++lines;
    size_t w = 0;
    while (w < paragraph.size()) {
      const size_t space = std::min(paragraph.find(' ', w), paragraph.size());
      const float word = TextWidth(paragraph.substr(w, space - w), fontSize);
      if (word > width) return 0;
      const float gap = line < 0 ? 0 : TextWidth(" ", fontSize);
      // At width 100, a line of 60, a gap of 6 and a word of 50 make 116, so the word starts a new
      // line of width 50. The gap is dropped at the break.
      if (line >= 0 && line + gap + word > width) {
        ++lines;
        line = word;
      } else {
        line = (line < 0 ? 0 : line + gap) + word;
      }
      w = space + 1;
    }
    start = end + 1;
  }
  return lines;
}

// Empty text fits whatever the box; WrappedLines would count a line for it. The extra 0.5 lets
// through a height that is over by a hair.
bool TextFits(std::string_view text, float fontSize, Vec2 box) {
  if (text.empty()) return true;
  const int lines = WrappedLines(text, fontSize, box.x);
  return lines > 0 && lines * LineHeight(fontSize) <= box.y + 0.5f;
}

// Tries one size at a time downwards and stops at 12, even if the text still does not fit there. A
// wanted size of 12 or less comes back unchanged.
int FitFontSize(std::string_view text, Vec2 box, int wanted) {
  int size = wanted;
  while (size > 12 && !TextFits(text, static_cast<float>(size), box)) --size;
  return size;
}

// Compares with the current scheme on every late update, so the highlight follows a change
// wherever it was made. Images that are gone are skipped.
void SchemeLook::OnLateUpdate() {
  const ControlScheme now = engine().vehicles().controlScheme();
  for (const Choice& c : choices)
    if (UiImage* img = c.image.get()) img->color = c.scheme == now ? on : off;
}

GameObject& Canvas(Scene& scene, std::string name, int sortOrder) {
  GameObject& o = scene.CreateObject(std::move(name));
  o.AddComponent<UiCanvas>().sortOrder = sortOrder;
  auto& r = o.AddComponent<UiRect>();
  r.anchorMin = r.anchorMax = r.pivot = {0, 0};
  r.anchoredPosition = {};
  r.sizeDelta = {kCanvasWidth, kCanvasHeight};
  return o;
}

GameObject& Node(Scene& scene, GameObject& parent, std::string name, Vec2 pos, Vec2 size) {
  GameObject& o = scene.CreateObject(std::move(name), &parent);
  o.AddComponent<UiRect>().Place(pos, size);
  return o;
}

GameObject& FillNode(Scene& scene, GameObject& parent, std::string name) {
  GameObject& o = scene.CreateObject(std::move(name), &parent);
  o.AddComponent<UiRect>().Fill();
  return o;
}

UiImage& Image(Scene& scene, GameObject& parent, std::string name, Vec2 pos, Vec2 size,
               const Sprite& sprite, Color color) {
  GameObject& o = Node(scene, parent, std::move(name), pos, size);
  auto& img = o.AddComponent<UiImage>();
  img.sprite = sprite;
  img.color = color;
  return img;
}

// With active false the panel is still built in full, so children can be added before it is shown.
GameObject& Panel(Scene& scene, GameObject& parent, std::string name, Color color, bool active) {
  GameObject& o = FillNode(scene, parent, std::move(name));
  auto& img = o.AddComponent<UiImage>();
  img.sprite = sprites::Panel;
  img.color = color;
  o.SetActive(active);
  return o;
}

UiText& Text(Scene& scene, GameObject& parent, std::string name, std::string text, Vec2 pos,
             Vec2 size, int fontSize, Color color, TextAlign align) {
  GameObject& o = Node(scene, parent, std::move(name), pos, size);
  auto& t = o.AddComponent<UiText>();
  t.text = std::move(text);
  t.fontSize = fontSize;
  t.color = color;
  t.align = align;
  return t;
}

UiButton& Button(Scene& scene, GameObject& parent, std::string name, std::string label, Vec2 pos,
                 Vec2 size, std::function<void()> onClick, const Sprite& sprite, Color color) {
  GameObject& o = Node(scene, parent, std::move(name), pos, size);
  auto& img = o.AddComponent<UiImage>();
  img.sprite = sprite;
  img.color = color;
  auto& b = o.AddComponent<UiButton>();
  // An empty function is not added, since calling one would throw; a listener can still be added
  // through the returned button.
  if (onClick) b.AddListener(std::move(onClick));
  // A 200 by 60 button asks for size 25 and tests it against 172 by 51.6, which leaves a margin
  // around the text. Without a label there is no "Label" child, and SameLabelSize passes over such
  // a button.
  if (!label.empty()) {
    // As large as the button's height allows, smaller where a long word would not fit across.
    const int fontSize = FitFontSize(label, size * 0.86f, static_cast<int>(size.y * 0.42f));
    auto& t = Text(scene, o, "Label", std::move(label), {0, 0}, size, fontSize);
    t.gameObject().GetComponent<UiRect>()->Fill();
  }
  return b;
}

// Brings a row of buttons to its smallest label size: 30, 24 and 28 all become 24. Labels only
// shrink, so text that fitted its button still does. Null entries are allowed.
void SameLabelSize(const std::vector<UiButton*>& row) {
  auto label = [](UiButton* b) -> UiText* {
    GameObject* o = b ? b->gameObject().FindChild("Label") : nullptr;
    return o ? o->GetComponent<UiText>() : nullptr;
  };
  // Zero means no label found yet, so the first one sets the size instead of losing to the
  // starting value.
  int smallest = 0;
  for (UiButton* b : row)
    if (UiText* t = label(b))
      smallest = smallest == 0 ? t->fontSize : std::min(smallest, t->fontSize);
  for (UiButton* b : row)
    if (UiText* t = label(b)) t->fontSize = smallest;
}

UiButton& ClickButton(Scene& scene, GameObject& parent, std::string name, std::string label,
                      Vec2 pos, Vec2 size, std::function<void()> onClick, const Sprite& sprite,
                      Color color) {
  UiButton& b = Button(scene, parent, std::move(name), std::move(label), pos, size,
                       std::move(onClick), sprite, color);
  b.gameObject().AddComponent<Button_Sound>();
  return b;
}

GameObject& SelfHidingTint(Scene& scene, GameObject& parent, std::string name, Color color,
                           float seconds) {
  // Starts switched off; whoever wants the tint shown activates the object.
  GameObject& o = Panel(scene, parent, std::move(name), color, false);
  UiImage* img = o.GetComponent<UiImage>();
  img->sprite = sprites::Fade;
  // The tint must not catch clicks meant for the controls beneath it.
  img->raycastTarget = false;
  o.AddComponent<EnableFalseAfterDelay>().delay = seconds;
  return o;
}

UiText& CoinCount(Scene& scene, GameObject& parent, std::string name) {
  // The icon's name is a new string, so name is still whole when it is moved into the text below.
  // Icon and number are siblings at fixed places in the parent.
  Image(scene, parent, name + "Icon", {640, 470}, {64, 64}, sprites::Coin);
  return Text(scene, parent, std::move(name), "0", {760, 470}, {180, 70}, 44, Rgba(255, 215, 64),
              TextAlign::MiddleLeft);
}

UiSlider& Slider(Scene& scene, GameObject& parent, std::string name, Vec2 pos, Vec2 size,
                 float value) {
  GameObject& o = Node(scene, parent, std::move(name), pos, size);
  auto& img = o.AddComponent<UiImage>();
  img.sprite = Sprite{"slider", size, SpriteIcon::Panel};
  img.color = Rgba(60, 60, 70);
  auto& s = o.AddComponent<UiSlider>();
  // Sets the starting value without reporting it as a change made by the player.
  s.SetValueWithoutNotify(value);
  return s;
}

}  // namespace bl::scenes::ui
