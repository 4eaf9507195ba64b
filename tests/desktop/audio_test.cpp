// The mixer follows the audio sources: volume × master volume, looping, stopping, falling silent.
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "desktop/audio_out.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // no sound card needed
    if (!audio_.Open(std::string(BL_SOURCE_DIR) + "/assets", eng_.log()))
      GTEST_SKIP() << "no SDL audio device";
  }
  AudioSource& Source(const char* name, const char* clip, float lengthS, bool loop = false) {
    auto& s = eng_.CreateObject(name).AddComponent<AudioSource>();
    s.clip = {clip, lengthS};
    s.loop = loop;
    return s;
  }
  void Frame() {
    eng_.RunFrame();
    audio_.Update(eng_.engine());
  }
  test::TestEngine eng_;
  AudioOut audio_;
};

TEST_F(AudioTest, PlayingSourceIsHeardAtItsVolumeTimesTheMasterVolume) {
  AudioSource& horn = Source("Horn", "horn", 0.9f);
  horn.volume = 0.5f;
  eng_.engine().audio().SetMasterVolume(0.8f);
  Frame();
  EXPECT_EQ(audio_.channelOf(horn), -1);  // not asked to play yet
  horn.Play();
  Frame();
  int ch = audio_.channelOf(horn);
  ASSERT_GE(ch, 0);
  EXPECT_TRUE(audio_.channelPlaying(ch));
  EXPECT_EQ(audio_.channelVolume(ch), 51);  // 0.5 × 0.8 × 128
  eng_.engine().audio().SetMasterVolume(0);
  Frame();
  EXPECT_EQ(audio_.channelVolume(ch), 0);
  horn.Stop();
  Frame();
  EXPECT_EQ(audio_.channelOf(horn), -1);
  EXPECT_FALSE(audio_.channelPlaying(ch));
}

TEST_F(AudioTest, LoopingSourceKeepsPlayingAndOneShotEndsWithItsClip) {
  AudioSource& steps = Source("Footsteps", "footsteps", 1.0f, true);
  AudioSource& click = Source("Click", "click", 0.04f);
  steps.Play();
  click.Play();
  Frame();
  ASSERT_GE(audio_.channelOf(steps), 0);
  ASSERT_GE(audio_.channelOf(click), 0);
  eng_.RunSeconds(1.5);
  audio_.Update(eng_.engine());
  EXPECT_TRUE(audio_.channelPlaying(audio_.channelOf(steps)));
  EXPECT_EQ(audio_.channelOf(click), -1);
}

TEST_F(AudioTest, SourceThatStopsBeingLiveFallsSilent) {
  AudioSource& engineHum = Source("Engine", "engine", 2.0f, true);
  engineHum.Play();
  Frame();
  int ch = audio_.channelOf(engineHum);
  ASSERT_GE(ch, 0);
  engineHum.gameObject().SetActive(false);
  Frame();
  EXPECT_FALSE(audio_.channelPlaying(ch));
  Destroy(&engineHum.gameObject());
  Frame();
  EXPECT_FALSE(audio_.channelPlaying(ch));
}

TEST_F(AudioTest, MissingClipIsLoggedOnceAndNothingPlays) {
  AudioSource& s = Source("Nothing", "no_such_clip", 1.0f);
  s.Play();
  Frame();
  s.Play();
  Frame();
  EXPECT_EQ(audio_.channelOf(s), -1);
  EXPECT_EQ(eng_.log().Count("desktop: no sound clip \"no_such_clip\""), 1u);
}

TEST_F(AudioTest, EveryCommittedClipDecodes) {
  int files = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(BL_SOURCE_DIR) + "/assets/sounds")) {
    if (entry.path().extension() != ".ogg") continue;
    ++files;
    AudioSource& s = Source("Clip", entry.path().stem().c_str(), 0.5f);
    s.Play();
  }
  Frame();
  EXPECT_GE(files, 20);
  EXPECT_EQ(audio_.loadedClipCount(), files);
}

}  // namespace
}  // namespace bl::desktop
