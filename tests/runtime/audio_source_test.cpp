// Audio source state: what plays, for how long, and what silences it.
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

// Gives each test one source on a live object with a 1 s clip, and checks its playing state and
// counters as real time passes.
class AudioSourceTest : public ::testing::Test {
 protected:
  AudioSourceTest() {
    source = &eng.CreateObject("Horn").AddComponent<AudioSource>();
    source->clip = {"horn1", 1.0f};
  }
  test::TestEngine eng;
  AudioSource* source = nullptr;
};

TEST_F(AudioSourceTest, APlayedClipPlaysForItsLengthInRealTime) {
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(source->playCount(), 1);
  eng.time().SetTimeScale(0);  // a paused game still lets the clip finish
  eng.RunSeconds(0.5);
  EXPECT_TRUE(source->isPlaying());
  // 1.05 s in all, just past the clip's length.
  eng.RunSeconds(0.55);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, PlayRestartsFromTheBeginning) {
  source->Play();
  eng.RunSeconds(0.8);
  source->Play();
  // 1.3 s after the first play but only 0.5 s after the second, so it still sounds only because
  // the clip began again.
  eng.RunSeconds(0.5);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(source->playCount(), 2);
}

TEST_F(AudioSourceTest, ALoopingClipPlaysUntilStopped) {
  source->loop = true;
  source->Play();
  eng.RunSeconds(5);
  EXPECT_TRUE(source->isPlaying());
  // Taken before the stop, which must raise it.
  const auto stamp = source->changeStamp();
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_GT(source->changeStamp(), stamp);
}

TEST_F(AudioSourceTest, AOneShotPlaysBesideTheClipAndStopEndsIt) {
  // The source's own clip is never started here, so isPlaying depends on the one-shot alone, and
  // playCount stays 0.
  source->PlayOneShot({"click", 0.2f});
  EXPECT_EQ(source->oneShotCount(), 1);
  EXPECT_EQ(source->lastOneShot().name, "click");
  EXPECT_EQ(source->playCount(), 0);
  EXPECT_TRUE(source->isPlaying());
  eng.RunSeconds(0.25);
  EXPECT_FALSE(source->isPlaying());
  source->PlayOneShot({"click", 0.2f});
  // Stopped before its 0.2 s have passed, so the silence comes from Stop and not from the sound
  // running out.
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, ASourceThatIsNotLiveNeitherPlaysNorCountsAndDisablingStopsIt) {
  source->loop = true;
  source->Play();
  source->SetEnabled(false);
  EXPECT_FALSE(source->isPlaying());
  source->SetEnabled(true);
  EXPECT_FALSE(source->isPlaying()) << "switching back on does not resume";

  source->gameObject().SetActive(false);
  source->Play();
  source->PlayOneShot({"click", 0.2f});
  // The one play counted is the one from before; both calls on the inactive object leave only a
  // log line, not an error.
  EXPECT_EQ(source->playCount(), 1);
  EXPECT_EQ(source->oneShotCount(), 0);
  EXPECT_TRUE(eng.LogHas("\"Horn\" is not live"));
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

TEST_F(AudioSourceTest, PlayOnEnablePlaysEachTimeTheSourceBecomesLive) {
  GameObject& music = eng.CreateObject("Music");
  music.SetActive(false);
  AudioSource& s = music.AddComponent<AudioSource>();
  s.clip = {"theme", 30};
  s.playOnEnable = true;
  EXPECT_EQ(s.playCount(), 0);
  music.SetActive(true);
  EXPECT_TRUE(s.isPlaying());
  // Off and on again without a frame in between still counts as becoming live, so the 30 s clip
  // starts a second time.
  music.SetActive(false);
  music.SetActive(true);
  EXPECT_EQ(s.playCount(), 2);
}

TEST_F(AudioSourceTest, PlayingWithoutAClipCountsButIsSilent) {
  // An empty clip still counts as a play, so playCount alone does not prove that anything was
  // heard.
  source->clip = {};
  source->Play();
  EXPECT_EQ(source->playCount(), 1);
  EXPECT_FALSE(source->isPlaying());
}

}  // namespace
}  // namespace bl
