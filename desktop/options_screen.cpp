/*
 * Draws the player's options window with ImGui and, while it is closed, a button to open it
 * whenever a settings or pause panel of the game is showing. Draw edits the caller's PlayerOptions
 * in place and returns true when it changed them. Rebinding takes two steps: a button in Draw
 * calls StartCapture, then a later event passed to CaptureEvent writes the binding. Quality, sound
 * and the volumes belong to the game, so they go to its live controls or its store and not into
 * PlayerOptions. State kept between calls sits in Impl.
 */
#include "desktop/options_screen.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "desktop/translate.h"
#include "platform/ui.h"
#include "runtime/runtime.h"
#include "shell/keys.h"

namespace bl::desktop {

namespace {

// Order matters: the first panel found showing wins, and Draw compares against entry 0 to choose
// the settings corner over the pause one.
constexpr const char* kEntryPanels[] = {"UISettingsPanel", "LevelPausePenal", "PausePanel"};

// Clicks the game's own button when it is on screen.
bool ClickIfLive(Engine& e, std::string_view name) {
  GameObject* o = e.Find(name);
  if (!o || !o->activeInHierarchy()) return false;
  UiButton* b = o->GetComponent<UiButton>();
  if (!b || !b->isLive()) return false;
  try {
    return b->Click();
  } catch (const std::exception& ex) {
    // A handler that throws is logged and counts as not clicked, so the caller falls back to
    // setting the value itself.
    e.log().Error(std::string("options: ") + ex.what());
    return false;
  }
}

UiSlider* LiveSlider(Engine& e, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    GameObject* o = e.Find(n);
    if (!o || !o->activeInHierarchy()) continue;
    if (UiSlider* s = o->GetComponent<UiSlider>(); s && s->isLive()) return s;
  }
  return nullptr;
}

std::string KeysText(const std::vector<SDL_Scancode>& keys) {
  std::string s;
  for (SDL_Scancode k : keys) s += (s.empty() ? "" : ", ") + std::string(SDL_GetScancodeName(k));
  return s.empty() ? Tr("(none)") : s;
}

std::string PadText(const std::vector<PadControl>& pad) {
  std::string s;
  for (const PadControl& c : pad) s += (s.empty() ? "" : ", ") + PadControlName(c);
  return s.empty() ? Tr("(none)") : s;
}

struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{1280, 720}, {1600, 900}, {1920, 1080}, {2560, 1440}, {3840, 2160}};

}  // namespace

struct OptionsScreen::Impl {
  bool open = false;
  int capture = -1;  // the action waiting for its binding
  bool capturePad = false;
  // The button drawn by the last Draw, in canvas units with y measured up from the bottom; empty
  // when none was drawn.
  std::optional<Rect> entry;
  // The entry panel last found, and the runtime's live changes then: the panels are found by
  // name among every object, and which one shows changes only with what is live.
  Ref<GameObject> entryPanel;
  const Engine* entryEngine = nullptr;
  uint64_t entryAt = 0;
  bool entryKnown = false;
  // Finding nothing is remembered too, so frames without a panel cost no search until the live
  // count moves. An engine that is not a Runtime is searched on each call instead.
  GameObject* CachedEntryPanel(Engine& engine) {
    const auto* rt = dynamic_cast<const rt::Runtime*>(&engine);
    if (!rt) return EntryPanel(engine);
    if (!entryKnown || entryEngine != &engine || entryAt != rt->liveChanges()) {
      entryPanel = Ref<GameObject>(EntryPanel(engine));
      entryEngine = &engine;
      entryAt = rt->liveChanges();
      entryKnown = true;
    }
    return entryPanel.get();
  }
};

OptionsScreen::OptionsScreen() : impl_(std::make_unique<Impl>()) {}
OptionsScreen::~OptionsScreen() = default;
bool OptionsScreen::isOpen() const { return impl_->open; }
std::optional<Rect> OptionsScreen::entryRect() const { return impl_->entry; }
void OptionsScreen::Open(Engine&) {
  impl_->open = true;
  impl_->capture = -1;
}
void OptionsScreen::Close() {
  impl_->open = false;
  // Without this, the next key pressed after closing would still be taken as a binding.
  impl_->capture = -1;
}

void OptionsScreen::StartCapture(Action a, bool pad) {
  impl_->capture = static_cast<int>(a);
  impl_->capturePad = pad;
}

GameObject* OptionsScreen::EntryPanel(Engine& engine) {
  for (const char* n : kEntryPanels) {
    GameObject* o = engine.Find(n);
    if (o && o->activeInHierarchy()) return o;
  }
  return nullptr;
}

// True means the capture took the event. While it waits for a key that covers all key events;
// while it waits for a pad it covers button releases and small stick moves too, but of the keys
// only a press of Escape.
bool OptionsScreen::CaptureEvent(const SDL_Event& e, PlayerOptions& o) {
  Impl& s = *impl_;
  if (s.capture < 0) return false;
  const int a = s.capture;
  if (!s.capturePad) {
    // Repeats are swallowed without binding, so holding the key that pressed the on-screen button
    // does not bind that key.
    if (e.type != SDL_KEYDOWN || e.key.repeat) return e.type == SDL_KEYUP || e.type == SDL_KEYDOWN;
    const SDL_Scancode sc = e.key.keysym.scancode;
    s.capture = -1;
    if (sc == SDL_SCANCODE_ESCAPE) return true;  // cancelled
    // A key does one thing: it leaves the action it had.
    for (auto& keys : o.bindings.keys) std::erase(keys, sc);
    // The captured key replaces the action's whole list: with Up and W bound, capturing Space
    // leaves Space alone.
    o.bindings.keys[a] = {sc};
    return true;
  }
  PadControl c;
  if (e.type == SDL_CONTROLLERBUTTONDOWN) {
    c = {PadControl::Kind::Button, e.cbutton.button};
  } else if (e.type == SDL_CONTROLLERAXISMOTION && std::abs(e.caxis.value) > 24000) {
    c = {e.caxis.value > 0 ? PadControl::Kind::AxisPlus : PadControl::Kind::AxisMinus,
         e.caxis.axis};
  } else if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
    s.capture = -1;
    return true;
  } else {
    return e.type == SDL_CONTROLLERBUTTONUP || e.type == SDL_CONTROLLERAXISMOTION;
  }
  s.capture = -1;
  for (auto& pad : o.bindings.pad) std::erase(pad, c);
  o.bindings.pad[a] = {c};
  return true;
}

// Closed, it draws at most the entry button and returns false; open, it draws the window and
// returns true when a field of `o` was changed here. Both exits must pop the font pushed at the
// top.
bool OptionsScreen::Draw(Engine& engine, PlayerOptions& o, int width, int height, ImFont* font,
                         float fontPx) {
  Impl& s = *impl_;
  bool changed = false;
  if (font) ImGui::PushFont(font);
  ImGui::SetNextWindowBgAlpha(0.0f);
  const float unit = fontPx;
  s.entry.reset();
  if (!s.open) {
    if (GameObject* panel = s.CachedEntryPanel(engine)) {
      // A button like the game's own: inside the settings dialog's lower left corner, in the
      // upper right corner of a pause panel (clear of its buttons, which differ by flow).
      const bool settings = panel->name() == kEntryPanels[0];
      const float sx = width / kCanvasWidth, sy = height / kCanvasHeight;
      // Canvas y goes up and ImGui's y goes down, hence the flip below. The pivot makes this point
      // the window's lower left corner in the settings dialog, and its upper right corner on a
      // pause panel, 40 units in from both edges.
      const Vec2 at = settings ? Vec2{290, 170} : Vec2{kCanvasWidth - 40, kCanvasHeight - 40};
      // Sized from its text at the scale the window gets, so no frame shows it cut off.
      const std::string label = Tr("Options") + " (F10)";
      // With a 20 pixel font, a global scale of 1 and fontPx 30 this is 1.5. The text below is
      // measured before the window's scale applies, so its size is multiplied by this.
      const float scale = fontPx / ImGui::GetFontSize() * ImGui::GetIO().FontGlobalScale;
      const ImVec2 text = ImGui::CalcTextSize(label.c_str());
      const ImVec2 pad(unit * 0.8f, unit * 0.45f);
      const ImVec2 button(std::ceil(text.x * scale + 2 * pad.x),
                          std::ceil(text.y * scale + 2 * pad.y));
      const ImVec2 margin = ImGui::GetStyle().WindowPadding;
      ImGui::SetNextWindowPos(ImVec2(at.x * sx, (kCanvasHeight - at.y) * sy), ImGuiCond_Always,
                              settings ? ImVec2(0, 1) : ImVec2(1, 0));
      ImGui::SetNextWindowSize(ImVec2(button.x + 2 * margin.x, button.y + 2 * margin.y),
                               ImGuiCond_Always);
      ImGui::Begin("##options-entry", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoBackground);
      ImGui::SetWindowFontScale(scale);
      ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.16f, 0.44f, 0.86f, 1));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.22f, 0.52f, 0.95f, 1));
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.12f, 0.34f, 0.7f, 1));
      ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, unit * 0.25f);
      ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, pad);
      if (ImGui::Button(label.c_str(), button)) Open(engine);
      const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
      // Back to canvas units: the button's lower edge, hi.y, becomes the rectangle's y. With sy at
      // 2, an edge at pixel 100 lies 50 units below the canvas top.
      s.entry = Rect{lo.x / sx, kCanvasHeight - hi.y / sy, (hi.x - lo.x) / sx, (hi.y - lo.y) / sy};
      ImGui::PopStyleVar(2);
      ImGui::PopStyleColor(3);
      ImGui::End();
    }
    if (font) ImGui::PopFont();
    return false;
  }

  ImGui::SetNextWindowPos(ImVec2(width / 2.0f, height / 2.0f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(std::min(width * 0.8f, unit * 34), height * 0.86f),
                           ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.94f);
  bool keepOpen = true;
  // ImGui takes the window's identity from what follows "###", so it stays the same window when
  // the title is translated. End must be called whatever Begin returns.
  ImGui::Begin((Tr("Options") + "###options").c_str(), &keepOpen,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
  ImGui::SetWindowFontScale(fontPx / ImGui::GetFontSize() * ImGui::GetIO().FontGlobalScale);
  // Keyboard and pad navigation starts on the first tab (ImGui's own first focus of a window
  // that appears): left and right go through the tabs, down into the one shown.
  if (ImGui::BeginTabBar("tabs")) {
    if (ImGui::BeginTabItem(Tr("Display").c_str())) {
      std::string current = std::to_string(o.windowWidth) + " x " + std::to_string(o.windowHeight);
      if (ImGui::BeginCombo(Tr("Window size").c_str(), current.c_str())) {
        for (const Size& z : kSizes) {
          std::string label = std::to_string(z.w) + " x " + std::to_string(z.h);
          if (ImGui::Selectable(label.c_str(), z.w == o.windowWidth && z.h == o.windowHeight)) {
            o.windowWidth = z.w;
            o.windowHeight = z.h;
            changed = true;
          }
        }
        ImGui::EndCombo();
      }
      changed |= ImGui::Checkbox(Tr("Fullscreen").c_str(), &o.fullscreen);
      changed |= ImGui::Checkbox(Tr("Vertical sync").c_str(), &o.vsync);
      // Clamped because it indexes the three names. Quality is not part of PlayerOptions, so
      // picking one leaves `changed` alone.
      int quality = std::clamp(engine.graphics().qualityLevel(), 0, 2);
      const std::string qualities[] = {Tr("Low"), Tr("Medium"), Tr("High")};
      if (ImGui::BeginCombo(Tr("Quality").c_str(), qualities[quality].c_str())) {
        for (int q = 0; q < 3; ++q) {
          if (ImGui::Selectable(qualities[q].c_str(), q == quality) && q != quality) {
            static constexpr std::string_view kButtons[] = {"SettingsLowBtn", "SettingsMediumBtn",
                                                            "SettingsHighBtn"};
            // A live button runs the game's own handler; the store and the graphics level are set
            // directly only when no button took the click.
            if (!ClickIfLive(engine, kButtons[q])) {
              engine.store().SetInt(keys::QualityIndex, q);
              engine.graphics().SetQualityLevel(q);
            }
          }
        }
        ImGui::EndCombo();
      }
      changed |= ImGui::SliderFloat(Tr("UI text size").c_str(), &o.uiTextScale, kMinTextScale,
                                    kMaxTextScale, "%.2f");
      changed |= ImGui::Checkbox(Tr("Frame rate").c_str(), &o.showFrameRate);
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem(Tr("Sound").c_str())) {
      Store& store = engine.store();
      // 1 is the stored value for off; anything else counts as on.
      bool soundOn = store.GetInt(keys::SoundSetting) != 1;
      if (ImGui::Checkbox(Tr("Sound").c_str(), &soundOn)) {
        // The checkbox has already flipped soundOn, so it names the wanted state. The settings
        // button is tried first, then the menu's, and only then are the store and master volume
        // set here.
        if (!ClickIfLive(engine, soundOn ? "SettingsSoundOnBtn" : "SettingsSoundOffBtn") &&
            !ClickIfLive(engine, soundOn ? "MenuSoundOnBtn" : "MenuSoundOffBtn")) {
          store.SetInt(keys::SoundSetting, soundOn ? 0 : 1);
          engine.audio().SetMasterVolume(soundOn ? 1 : 0);
        }
      }
      auto volume = [&](const char* label, std::string_view key,
                        std::initializer_list<std::string_view> sliders) {
        // A live slider's value is shown in preference to the stored one, and a change goes to
        // both so that they agree. With no live slider, 1 is the default for the stored value.
        UiSlider* live = LiveSlider(engine, sliders);
        float v = live ? live->value() : store.GetFloat(key, 1.0f);
        if (ImGui::SliderFloat(Tr(label).c_str(), &v, 0, 1, "%.2f")) {
          if (live) live->SetValue(v);
          store.SetFloat(key, v);
        }
      };
      volume("Sound volume", keys::SoundVolume, {"SettingsSoundSlider", "SoundSlider"});
      volume("Music volume", keys::MusicVolume, {"SettingsMusicSlider", "MusicSlider"});
      changed |= ImGui::Checkbox(Tr("Mute").c_str(), &o.mute);
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem(Tr("Controls").c_str())) {
      if (s.capture >= 0)
        ImGui::TextColored(ImVec4(1, 0.85f, 0.3f, 1), "%s",
                           (s.capturePad ? Tr("Press a pad button or move a stick (Escape cancels)")
                                         : Tr("Press a key (Escape cancels)"))
                               .c_str());
      else
        ImGui::TextUnformatted(Tr("Choose an action's key or pad control to change it").c_str());
      if (ImGui::BeginTable("bindings", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) {
        ImGui::TableSetupColumn(Tr("Action").c_str());
        ImGui::TableSetupColumn(Tr("Keys").c_str());
        ImGui::TableSetupColumn(Tr("Pad").c_str());
        ImGui::TableHeadersRow();
        for (int i = 0; i < kActionCount; ++i) {
          ImGui::TableNextRow();
          ImGui::TableNextColumn();
          ImGui::TextUnformatted(Tr(ActionLabel(static_cast<Action>(i))).c_str());
          ImGui::TableNextColumn();
          const bool waitingKey = s.capture == i && !s.capturePad;
          const bool waitingPad = s.capture == i && s.capturePad;
          // The hidden part after "##" keeps ids apart where texts are equal, as with two rows
          // that both show "(none)".
          std::string k = (waitingKey ? std::string("...") : KeysText(o.bindings.keys[i])) +
                          "##key" + std::to_string(i);
          if (ImGui::Button(k.c_str(), ImVec2(-1, 0))) StartCapture(static_cast<Action>(i), false);
          ImGui::TableNextColumn();
          std::string p = (waitingPad ? std::string("...") : PadText(o.bindings.pad[i])) + "##pad" +
                          std::to_string(i);
          if (ImGui::Button(p.c_str(), ImVec2(-1, 0))) StartCapture(static_cast<Action>(i), true);
        }
        ImGui::EndTable();
      }
      if (ImGui::Button(Tr("Reset controls").c_str())) {
        o.bindings = Bindings::Defaults();
        // Otherwise a pending capture would overwrite one of the fresh defaults at the next key.
        s.capture = -1;
        changed = true;
      }
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem(Tr("Accessibility").c_str())) {
      changed |= ImGui::Checkbox(Tr("Captions").c_str(), &o.captions);
      // The same field as the box on the Display tab, so the two agree.
      changed |= ImGui::Checkbox(Tr("Frame rate").c_str(), &o.showFrameRate);
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  ImGui::Separator();
  if (ImGui::Button(Tr("Close").c_str())) keepOpen = false;
  ImGui::End();
  // The title bar's cross and the Close button both arrive here, after End has finished the
  // window.
  if (!keepOpen) Close();
  if (font) ImGui::PopFont();
  // A captured binding changes the options outside Draw; the caller saves after CaptureEvent.
  return changed;
}

}  // namespace bl::desktop
