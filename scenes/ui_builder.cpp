#include "scenes/ui_builder.h"

#include "platform/object.h"

namespace bl::scenes::ui {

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
  if (onClick) b.AddListener(std::move(onClick));
  if (!label.empty()) {
    auto& t = Text(scene, o, "Label", std::move(label), {0, 0}, size, static_cast<int>(size.y * 0.42f));
    t.gameObject().GetComponent<UiRect>()->Fill();
  }
  return b;
}

UiSlider& Slider(Scene& scene, GameObject& parent, std::string name, Vec2 pos, Vec2 size, float value) {
  GameObject& o = Node(scene, parent, std::move(name), pos, size);
  auto& img = o.AddComponent<UiImage>();
  img.sprite = Sprite{"slider", size};
  img.color = Rgba(60, 60, 70);
  auto& s = o.AddComponent<UiSlider>();
  s.SetValueWithoutNotify(value);
  return s;
}

}  // namespace bl::scenes::ui
