// Star reveal and count-up numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "presentation/ui_effects.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

// ------------------------------------------------------------------------------- star reveal

class StarRevealTest : public ::testing::Test {
 protected:
  // Four stars, so Reset's "first three" rule shows against the fourth.
  starFxController& MakeController(int ea, float delay, float firstWait) {
    GameObject& root = eng.CreateObject("Stars");
    // Inactive until the star list and the countdown are filled in, so set-up on activation sees
    // the final values.
    root.SetActive(false);
    for (int i = 0; i < 4; ++i)
      stars.push_back(&eng.CreateObject("Star" + std::to_string(i), &root));
    auto& fx = root.AddComponent<starFxController>();
    for (GameObject* s : stars) fx.starFX.emplace_back(s);
    fx.ea = ea;
    fx.delay = delay;
    fx.currentDelay = firstWait;
    root.SetActive(true);
    return fx;
  }
  std::vector<bool> Shown() const {
    std::vector<bool> v;
    // activeSelf is the star's own flag, so the result does not depend on whether the parent is
    // active.
    for (GameObject* s : stars) v.push_back(s->activeSelf());
    return v;
  }
  void PressDown() {
    // Held for one frame and released afterwards, so the next frame run by the test no longer sees
    // the key down.
    eng.input().SetKey(Key::Down, true);
    eng.RunFrame();
    eng.input().SetKey(Key::Down, false);
  }

  test::TestEngine eng;
  std::vector<GameObject*> stars;
};

using Stars = std::vector<bool>;

TEST_F(StarRevealTest, SetUpHidesEveryStarAndTheRevealKeepsItsPace) {
  auto& fx = MakeController(3, 0.5f, 0);
  EXPECT_EQ(Shown(), (Stars{false, false, false, false}));

  eng.RunFrame();  // a starting countdown of 0 shows the first star on the first frame
  EXPECT_EQ(Shown(), (Stars{true, false, false, false}));
  // The checks sit on both sides of each 0.5 s step: after the first star, 0.45 s is too early for
  // the second and 0.55 s is enough. The third shows by 1.05 s and the end by 1.55 s.
  eng.RunSeconds(0.45);
  EXPECT_EQ(Shown(), (Stars{true, false, false, false}));
  eng.RunSeconds(0.1);
  EXPECT_EQ(Shown(), (Stars{true, true, false, false}));
  eng.RunSeconds(0.5);
  EXPECT_EQ(Shown(), (Stars{true, true, true, false}));
  EXPECT_FALSE(fx.isEnd);
  eng.RunSeconds(0.5);  // the end comes one delay after the last star
  EXPECT_TRUE(fx.isEnd);
  // The counter is back at 0 although the three stars stay visible.
  EXPECT_EQ(fx.currentEa, 0);
  EXPECT_EQ(Shown(), (Stars{true, true, true, false}));
}

TEST_F(StarRevealTest, RevealingNoStarsEndsWhenTheFirstCountdownRunsOut) {
  // With no stars to show, the end follows the first countdown of 0.3 s, between the checks at
  // 0.25 and 0.35 s, and not the delay of 0.5 s.
  auto& fx = MakeController(0, 0.5f, 0.3f);
  eng.RunSeconds(0.25);
  EXPECT_FALSE(fx.isEnd);
  eng.RunSeconds(0.1);
  EXPECT_TRUE(fx.isEnd);
  EXPECT_EQ(Shown(), (Stars{false, false, false, false}));
}

TEST_F(StarRevealTest, ThePauseOfTheGameHoldsTheReveal) {
  MakeController(3, 0.5f, 0);
  eng.RunFrame();
  eng.time().SetTimeScale(0);
  // Two seconds would be enough for the whole reveal if the countdown ran in real time.
  eng.RunSeconds(2);
  EXPECT_EQ(Shown(), (Stars{true, false, false, false}));
  eng.time().SetTimeScale(1);
  // The second star still needs its full 0.5 s, because none of the paused time counted.
  eng.RunSeconds(0.55);
  EXPECT_EQ(Shown(), (Stars{true, true, false, false}));
}

TEST_F(StarRevealTest, DownArrowAfterTheRevealHidesTheFirstThreeAndRevealsThemAgain) {
  auto& fx = MakeController(3, 0.5f, 0);
  stars[3]->SetActive(true);  // beyond the first three: Reset leaves it alone
  // The three stars and the closing delay take about 1.5 s, so the reveal is over before the key
  // is pressed.
  eng.RunSeconds(2);
  ASSERT_TRUE(fx.isEnd);

  PressDown();
  EXPECT_EQ(Shown(), (Stars{false, false, false, true}));
  EXPECT_FALSE(fx.isEnd);
  eng.RunSeconds(0.45);  // the first star comes one delay after the reset
  EXPECT_EQ(Shown(), (Stars{false, false, false, true}));
  eng.RunSeconds(0.1);
  EXPECT_EQ(Shown(), (Stars{true, false, false, true}));
  // 1.55 s after the reset, which covers the stars due at 0.5, 1.0 and 1.5 s.
  eng.RunSeconds(1.0);
  EXPECT_EQ(Shown(), (Stars{true, true, true, true}));
}

// --------------------------------------------------------------------------------- count-up

class CountUpTest : public ::testing::Test {
 protected:
  // The pointers do not own anything. The count pointer is dead once the component has finished
  // and removed itself, so later checks ask obj for the component instead.
  struct Counted {
    GameObject* obj;
    UiText* text;
    AudioSource* sound;  // may be null
    TextCount* count;
  };
  Counted MakeText(const std::string& name, const std::string& value, bool withSound) {
    GameObject& obj = eng.CreateObject(name);
    // Not full size, so the check for a scale of one shows that the count itself sets it.
    obj.transform().SetLocalScale({0.2f, 0.2f, 0.2f});
    auto& text = obj.AddComponent<UiText>();
    text.text = value;
    AudioSource* sound = nullptr;
    if (withSound) {
      sound = &obj.AddComponent<AudioSource>();
      // Much shorter than the 51 frames of a long count, about 0.85 s, so the sound lasts only if
      // it loops.
      sound->clip = {"count", 0.2f};
    }
    auto& count = obj.AddComponent<TextCount>();
    count.SetEnabled(false);  // as in the scene: off until the number is written
    return {&obj, &text, sound, &count};
  }

  test::TestEngine eng;
};

TEST_F(CountUpTest, AboveFiftyItCountsTheLastFiftyOneValuesWithALoopingSound) {
  Counted reward = MakeText("RewardText", "230", true);
  Counted bonus = MakeText("BonusText", "89", false);
  reward.count->NextText = bonus.count;

  reward.count->SetEnabled(true);
  eng.RunFrame();
  // The first frame already writes a value: 230 - 50 = 180. Each later frame adds one, so 25 more
  // frames give 205 and 50 give 230.
  EXPECT_EQ(reward.text->text, "180");
  EXPECT_EQ(reward.obj->transform().localScale(), Vec3::One());
  EXPECT_TRUE(eng.log().Contains("Counter Start : 230"));
  EXPECT_TRUE(reward.sound->loop);
  EXPECT_TRUE(reward.sound->isPlaying());

  eng.RunFrames(25);
  EXPECT_EQ(reward.text->text, "205");
  eng.RunFrames(25);  // 51 frames in
  EXPECT_EQ(reward.text->text, "230");
  EXPECT_TRUE(reward.sound->isPlaying());
  // Reaching the value is not yet the end; the next text must wait for one further frame.
  EXPECT_FALSE(bonus.count->enabled());

  eng.RunFrame();  // the 52nd frame finishes and hands on
  EXPECT_EQ(reward.text->text, "230");
  EXPECT_FALSE(reward.sound->isPlaying());
  EXPECT_FALSE(reward.sound->loop);
  EXPECT_FALSE(reward.sound->enabled());
  EXPECT_TRUE(bonus.count->enabled());
  EXPECT_EQ(reward.obj->GetComponent<TextCount>(), nullptr);  // counts once, then goes

  eng.RunFrame();  // the bonus counts silently from 39
  EXPECT_EQ(bonus.text->text, "39");
  // More than the 50 steps from 39 to 89 and the closing frame need, so the bonus must also hold
  // its value afterwards.
  eng.RunFrames(60);
  EXPECT_EQ(bonus.text->text, "89");
  EXPECT_EQ(bonus.obj->GetComponent<TextCount>(), nullptr);
  EXPECT_EQ(reward.text->text, "230");
}

TEST_F(CountUpTest, SmallValuesAndSwitchedOffCountsShowTheValueAtOnceAndHandOn) {
  struct Case {
    const char* value;
    bool count;
  };
  // 50 is the boundary: only values above it count up. A negative number takes the same short way,
  // and the last case has a large value with counting switched off.
  for (Case c : {Case{"50", true}, Case{"7", true}, Case{"-3", true}, Case{"230", false}}) {
    SCOPED_TRACE(std::string(c.value) + (c.count ? " counting" : " not counting"));
    Counted first = MakeText("First", c.value, true);
    Counted next = MakeText("Next", "12", false);
    first.count->count = c.count;
    first.count->NextText = next.count;
    first.count->SetEnabled(true);
    eng.RunFrame();
    EXPECT_EQ(first.text->text, c.value);
    EXPECT_TRUE(next.count->enabled());
    EXPECT_FALSE(first.sound->isPlaying());
    EXPECT_EQ(first.obj->GetComponent<TextCount>(), nullptr);
    // Each round builds a new pair under the same names, so the old pair is removed first.
    Destroy(first.obj);
    Destroy(next.obj);
    eng.RunFrame();
  }
}

TEST_F(CountUpTest, TheLastTextOfAChainEndsIt) {
  Counted total = MakeText("TotalText", "319", false);
  total.count->SetEnabled(true);
  // 51 frames show 269 to 319 and the 52nd finishes. NextText is left unset, and finishing without
  // it must log no error.
  eng.RunFrames(52);
  EXPECT_EQ(total.text->text, "319");
  EXPECT_EQ(total.obj->GetComponent<TextCount>(), nullptr);
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

TEST_F(CountUpTest, TextThatHoldsNoNumberIsLeftAsItStandsAndTheChainGoesOn) {
  // Begins with digits on purpose: a parser that accepted the leading 12 would treat this as a
  // number and rewrite the text.
  Counted odd = MakeText("Odd", "12 coins", false);
  Counted next = MakeText("Next", "60", false);
  odd.count->NextText = next.count;
  odd.count->SetEnabled(true);
  eng.RunFrame();
  EXPECT_EQ(odd.text->text, "12 coins");
  EXPECT_TRUE(next.count->enabled());
}

TEST_F(CountUpTest, TheLargestNumberCountsToItsEndWithoutWrappingAround) {
  // The largest 32-bit signed integer. The count starts at 2147483647 - 50 = 2147483597, and a
  // step beyond the end would overflow.
  Counted big = MakeText("Big", "2147483647", false);
  big.count->SetEnabled(true);
  eng.RunFrame();
  EXPECT_EQ(big.text->text, "2147483597");
  eng.RunFrames(50);
  EXPECT_EQ(big.text->text, "2147483647");
  // Covers the closing frame, where a counter that went one further would show a wrong value.
  eng.RunFrames(3);
  EXPECT_EQ(big.text->text, "2147483647");
  EXPECT_EQ(big.obj->GetComponent<TextCount>(), nullptr);
}

}  // namespace
}  // namespace bl
