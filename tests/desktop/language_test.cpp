// The player's language: the .po catalogue, the choice of language from the locale variables,
// the shipped German texts, and captions for every spoken line of a real level.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "desktop/captions.h"
#include "desktop/input_map.h"
#include "desktop/translate.h"
#include "desktop/ui_draw.h"
#include "platform/audio.h"
#include "platform/ui.h"
#include "runtime/asset_dir.h"
#include "runtime/memory_store.h"
#include "runtime/runtime.h"
#include "runtime/ui_system.h"
#include "scenes/autopilot.h"
#include "scenes/game_scenes.h"
#include "scenes/hud_builder.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"

namespace bl::desktop {
namespace {

// Takes a text from its source wording to the player's language and a spoken line to its caption.
// Small .po texts are parsed by a helper that fails the test on an error, then the shipped German
// catalogue is held against the texts of the window and the scenes, and real levels are run
// without a window to watch their captions. LoadCatalogue fills a catalogue shared by the whole
// process, which Tr and CurrentCatalogue read. Tests that load German therefore put an empty one
// back at their end.
Catalogue Parse(const std::string& po) {
  Catalogue c;
  std::string error;
  EXPECT_TRUE(c.ParsePo(po, error)) << error;
  return c;
}

TEST(Catalogue, ReadsPoEntriesWithContinuationsAndEscapesAndSkipsFuzzyOnes) {
  const Catalogue c = Parse(
      "# a comment\n"
      "msgid \"\"\n"
      "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      "\n"
      "msgid \"Say \\\"hi\\\"\"\n"
      "msgstr \"Sag \"\n"
      "\"\\\"hallo\\\"\"\n"
      "\n"
      "#, fuzzy\n"
      "msgid \"Maybe\"\n"
      "msgstr \"Vielleicht\"\n"
      "\n"
      "msgid \"Untranslated\"\n"
      "msgstr \"\"\n");
  // Only the "Say" entry counts: the header with its empty msgid, the fuzzy entry and the one with
  // an empty msgstr are left out. Their texts come back unchanged.
  EXPECT_EQ(c.size(), 1u);
  EXPECT_EQ(c.Translate("Say \"hi\""), "Sag \"hallo\"");
  EXPECT_EQ(c.Translate("Maybe"), "Maybe");
  EXPECT_EQ(c.Translate("Untranslated"), "Untranslated");
  Catalogue bad;
  std::string error;
  // A msgstr with no msgid before it is an error, and so is a line that is neither a keyword nor a
  // quoted string.
  EXPECT_FALSE(bad.ParsePo("msgstr \"x\"\n", error));
  EXPECT_FALSE(bad.ParsePo("msgid \"a\"\ngarbage\n", error));
}

TEST(Catalogue, FiguresAndCapitalsFindTheirEntry) {
  const Catalogue c = Parse(
      "msgid \"Level {}\"\nmsgstr \"Stufe {}\"\n"
      "msgid \"{} of {}\"\nmsgstr \"{} von {}\"\n"
      "msgid \"Choose your bus\"\nmsgstr \"Wähle deinen Bus\"\n");
  // "Level 12" finds "Level {}", and the 12 goes into the {} of the translation; several figures
  // go back in their order. A text all in capitals gets its translation in capitals, the two-byte
  // "ä" included, so changing case byte by byte as ASCII would not do. A text without an entry
  // comes back as it is.
  struct Case {
    const char* in;
    const char* out;
  } const cases[] = {
      {"Level 12", "Stufe 12"},
      {"3 of 40", "3 von 40"},
      {"CHOOSE YOUR BUS", "WÄHLE DEINEN BUS"},
      {"Choose your bus", "Wähle deinen Bus"},
      {"Choose Your Bus", "Wähle deinen Bus"},  // another case finds the entry
      {"choose a bus", "choose a bus"},
      {"319", "319"},
      {"", ""},
  };
  for (const Case& k : cases) EXPECT_EQ(c.Translate(k.in), k.out) << k.in;
}

TEST(Catalogue, TheLanguageComesFromTheLocaleVariablesAsGettextChoosesIt) {
  using V = std::vector<std::string>;
  // LANGUAGE is a list and comes first, followed by the first one set of LC_ALL, LC_MESSAGES and
  // LANG. A locale loses its encoding and modifier and is tried with its country, then without:
  // "de_AT.UTF-8@euro" gives "de_AT", "de". A plain C locale empties the list even when LANGUAGE
  // is set, but "C.UTF-8" does not.
  struct Case {
    const char *language, *lcAll, *lcMessages, *lang;
    V want;
  } const cases[] = {
      {"de", nullptr, nullptr, nullptr, V{"de"}},
      {"de", nullptr, nullptr, "C.UTF-8", V{"de", "C"}},
      {"de:fr", nullptr, nullptr, "en_GB.UTF-8", V{"de", "fr", "en_GB", "en"}},
      {nullptr, nullptr, nullptr, "de_AT.UTF-8@euro", V{"de_AT", "de"}},
      {nullptr, "de_DE.UTF-8", "fr_FR", "en_US", V{"de_DE", "de"}},
      {nullptr, nullptr, "fr_FR", "de_DE", V{"fr_FR", "fr"}},
      {"de", "C", nullptr, nullptr, V{}},  // the C locale asks for the program's own texts
      {nullptr, nullptr, nullptr, nullptr, V{}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WantedLanguages(c.language, c.lcAll, c.lcMessages, c.lang), c.want)
        << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-");
}

// The German catalogue the game ships: a valid .po file that translates the window's own texts
// (the options screen, the captions) and the showroom's.
TEST(Catalogue, TheShippedGermanCatalogueCoversTheWindowsTextsAndTheShowroom) {
  const std::string path = rt::AssetDir() + "/locale/de.po";
  // The format is checked only where msgfmt is installed; the texts are checked either way.
  if (std::system("command -v msgfmt >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("msgfmt --check -o /dev/null " + path).c_str()), 0);
  }
  setenv("LANGUAGE", "de", 1);
  const std::string chosen = LoadCatalogue(rt::AssetDir());
  // The variable matters only while loading, so it is cleared before an assertion can leave the
  // test.
  unsetenv("LANGUAGE");
  ASSERT_EQ(chosen, "de");
  // A reference to the shared catalogue, not a copy, so the German lookups through it come before
  // the catalogue is replaced below.
  const Catalogue& c = CurrentCatalogue();
  std::vector<std::string> texts = {"Options",
                                    "Display",
                                    "Window size",
                                    "Fullscreen",
                                    "Vertical sync",
                                    "Quality",
                                    "UI text size",
                                    "Sound",
                                    "Music",
                                    "Mute",
                                    "Controls",
                                    "Captions",
                                    "Frame rate",
                                    "Reset controls",
                                    "Close",
                                    "Screenshot saved",
                                    "Copied to the clipboard",
                                    "PLAY",
                                    "GARAGE",
                                    "SETTINGS",
                                    "Level Complete",
                                    "Paused"};
  // Taken from the program's own labels, so an added action is checked without a change here.
  for (int i = 0; i < kActionCount; ++i) texts.push_back(ActionLabel(static_cast<Action>(i)));
  for (const char* clip : {"Pessenger_entring", "Goto_Destination", "Dropping_Pessengers",
                           "GoForNextJob", "greetings"})
    texts.push_back(CaptionForClip(clip));
  for (const std::string& t : texts) {
    const std::string de = c.Translate(t);
    // A text that comes back unchanged has no translation, except for the few words that German
    // spells the same.
    EXPECT_TRUE(de != t || t == "GARAGE" || t == "OK" || t == "Pause")
        << t << " has no German text";
  }
  EXPECT_EQ(c.Translate("SETTINGS"), "EINSTELLUNGEN");
  SetCatalogue(Catalogue{});
  // With the empty catalogue in place, a text stands for itself again, as the tests after this one
  // expect.
  EXPECT_EQ(Tr("SETTINGS"), "SETTINGS");
}

// Real bus levels played by the autopilot (level 3 has a checkpost and its guard): every spoken
// line that plays shows its caption while it plays.
TEST(Captions, EverySpokenLineThatPlaysInALevelShowsItsWordsWhileItPlays) {
  struct Case {
    int level;
    // Pieces of text that must turn up somewhere in the caption history; other lines may be heard
    // as well.
    std::vector<std::string> heard;
  } const cases[] = {
      {0, {"Passengers, please get on board.", "Dropping passengers. Please mind the step."}},
      {3, {"Good day, driver! The gate is open."}},
  };
  for (const Case& c : cases) {
    rt::RuntimeConfig config;
    // A store of its own in memory for each level, so the mode and level set below touch no saved
    // progress.
    config.store = std::make_unique<rt::MemoryStore>();
    // Game time moves by a fixed step, so a run does not depend on the machine's speed: the 600
    // second limit below is about 18,000 frames.
    config.fixedFrameSeconds = 1.0 / 30;
    rt::Runtime runtime(std::move(config));
    rt::UiSystem ui(runtime);
    scenes::RegisterGameScenes(runtime);
    runtime.store().SetInt(keys::Mode, 0);
    runtime.store().SetInt(keys::MyLevel, c.level);
    scene_flow::LoadLevelScenes(runtime, *scene_flow::BusEnvironmentScene(0),
                                scenes_names::BusGameScene);
    scenes::Autopilot autopilot(runtime);
    // The autopilot presses buttons by name through the UI system.
    autopilot.pressButton = [&ui](std::string_view n) { return ui.PressByName(n); };
    CaptionWatch watch;
    const char* spoken[] = {"Pessenger_entring", "Goto_Destination", "Dropping_Pessengers",
                            "GoForNextJob", "GaurdGreetings"};
    int plays = 0;
    bool captionWhilePlaying = true;
    while (runtime.time().time() < 600) {
      autopilot.Tick();
      runtime.RunFrame();
      // After the frame, so a line that began in it has its caption before the check below.
      // Updated earlier, the watch would miss the first frame of each line.
      watch.Update(runtime, runtime.time().time());
      int now = 0;
      for (const char* name : spoken)
        if (GameObject* o = runtime.Find(name))
          if (auto* s = o->GetComponent<AudioSource>()) {
            // A source can start its clip in two ways, and either one calls for a caption.
            now += s->playCount() + s->oneShotCount();
            if (s->isPlaying() && watch.Showing(runtime.time().time()).empty())
              captionWhilePlaying = false;
          }
      // An object that is not found adds nothing, so the sum may fall when one goes away; the
      // largest sum seen is kept.
      plays = std::max(plays, now);
      GameObject* next = runtime.Find("NextBtn");
      // The button that leads on from a finished level ends the run before the time limit.
      if (next && next->activeInHierarchy()) break;
    }
    // With nothing played, the next two checks would hold without proving anything.
    ASSERT_GE(plays, 1) << "level " << c.level << " played nothing to caption";
    // One entry for each play: no line was missed, none was captioned twice, and a line played
    // again has its own entry.
    EXPECT_EQ(static_cast<int>(watch.history().size()), plays) << "level " << c.level;
    EXPECT_TRUE(captionWhilePlaying) << "level " << c.level;
    std::ostringstream all;
    for (const std::string& h : watch.history()) all << h << "\n";
    for (const std::string& h : c.heard)
      EXPECT_NE(all.str().find(h), std::string::npos) << "level " << c.level << ":\n" << all.str();
  }
}

}  // namespace
}  // namespace bl::desktop

namespace bl::desktop {
namespace {

// Every text the game's scenes hold (shown or waiting in a hidden panel) has its German text,
// but for figures, signs and words German spells the same.
TEST(Catalogue, EveryTextOfEveryMenuHudAndPanelHasItsGermanText) {
  setenv("LANGUAGE", "de", 1);
  ASSERT_EQ(LoadCatalogue(rt::AssetDir()), "de");
  unsetenv("LANGUAGE");
  // A set, as the scenes share many texts and each needs checking once.
  std::set<std::string> texts;
  auto collect = [&](rt::Runtime& runtime) {
    runtime.ForEachObject([&](GameObject& o) {
      // A stop's name is a place name: it stands as the level file spells it.
      if (o.name() == scenes::hud_names::NextStopName) return;
      if (auto* t = o.GetComponent<UiText>()) texts.insert(t->text);
    });
  };
  auto run = [](rt::Runtime& r, double s) {
    while (r.time().time() < s) r.RunFrame();
  };
  {
    for (int position : {2, 3}) {  // the showroom, the garage
      rt::RuntimeConfig config;
      config.store = std::make_unique<rt::MemoryStore>();
      rt::Runtime runtime(std::move(config));
      scenes::RegisterGameScenes(runtime);
      runtime.scenes().LoadScene(position);
      // A second of game time lets the scene's objects start and fill in their texts before they
      // are gathered.
      run(runtime, 1);
      collect(runtime);
    }
  }
  for (bool cargo : {false, true}) {
    rt::RuntimeConfig config;
    config.store = std::make_unique<rt::MemoryStore>();
    rt::Runtime runtime(std::move(config));
    scenes::RegisterGameScenes(runtime);
    // The mode is 0 for both kinds of level; the scenes loaded below make the difference between
    // bus and cargo.
    runtime.store().SetInt(keys::Mode, 0);
    runtime.store().SetInt(keys::MyLevel, 0);
    if (cargo)
      scene_flow::LoadLevelScenes(runtime, *scene_flow::CargoEnvironmentScene(0),
                                  scenes_names::GameScene);
    else
      scene_flow::LoadLevelScenes(runtime, *scene_flow::BusEnvironmentScene(0),
                                  scenes_names::BusGameScene);
    run(runtime, 2);
    collect(runtime);
  }
  const std::set<std::string> sameInGerman = {"GARAGE", "OK",    "Bonus", "BONUS",
                                              "Level",  "LEVEL", "Pause", "Busline City Bus"};
  std::string missing;
  for (const std::string& t : texts) {
    // Looks for plain Latin letters only, so "3/40" is passed over.
    if (t.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") ==
        std::string::npos)
      continue;  // figures and signs
    // An entry the same in German ("{} m", "km/h") counts: somebody decided it.
    std::string figuresOut;
    for (size_t i = 0; i < t.size(); ++i) {
      // The cast matters for UTF-8 text: isdigit is undefined for the negative values a plain char
      // can hold.
      if (!std::isdigit(static_cast<unsigned char>(t[i]))) {
        figuresOut += t[i];
        continue;
      }
      while (i + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[i + 1]))) ++i;
      // One {} stands for a whole run of digits, as the inner loop stops on its last digit: "120
      // m" becomes "{} m", and "1.5" becomes "{}.{}".
      figuresOut += "{}";
    }
    const Catalogue& german = CurrentCatalogue();
    // Comparing with Tr alone is not enough: "120 m" stays "120 m" in German, yet its entry "{} m"
    // exists. Find tells such an entry from a missing one, for the exact text and for the one with
    // its figures taken out.
    if (sameInGerman.count(t) || Tr(t) != t || german.Find(t) || german.Find(figuresOut)) continue;
    // Gathered rather than failed one by one, so a single run names every text still to be
    // translated.
    missing += "\n  \"" + t + "\"";
  }
  EXPECT_TRUE(missing.empty()) << "no German text for:" << missing;
  SetCatalogue(Catalogue{});
}

// The controls card is drawn by the window, not held by a scene: each of its texts in German.
TEST(Catalogue, TheControlsCardHasItsGermanText) {
  setenv("LANGUAGE", "de", 1);
  ASSERT_EQ(LoadCatalogue(rt::AssetDir()), "de");
  unsetenv("LANGUAGE");
  std::vector<std::string> texts = {"Controls", kControlsCardFirstRunFoot, kControlsCardHelpFoot};
  // Titles and lines come from the card's own table, so a column added there is checked too.
  for (const ControlsCardColumn& c : ControlsCardColumns()) {
    texts.push_back(c.title);
    texts.insert(texts.end(), c.lines.begin(), c.lines.end());
  }
  // There is no list of exceptions here: a text spelled the same in German would fail.
  for (const std::string& t : texts) EXPECT_NE(Tr(t), t);
  SetCatalogue(Catalogue{});
}

}  // namespace
}  // namespace bl::desktop
