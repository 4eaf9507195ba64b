// The mixer follows the audio sources: gain (volume × group level × master), pitch, looping,
// stopping, falling silent, placing spatial sources; and what it mixes is what it records.
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/audio_out.h"
#include "platform/render.h"
#include "tests/desktop/audio_measure.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

constexpr int kRate = AudioOut::kRate;

// Steps the game and the mixer together with no sound card, so each test runs on a clock of its
// own: every frame adds a sixtieth of a second to the capture, however long the frame really took.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioOutOptions o;
    o.useDevice = false;  // no sound card needed
    o.keepCapture = true;
    ASSERT_TRUE(audio_.Open(std::string(BL_SOURCE_DIR) + "/assets", eng_.log(), o));
  }
  // The source is only set up here: it stays silent until the test calls Play() and runs a frame.
  // The clip goes by its file's stem, without folder or extension.
  AudioSource& Source(const char* name, const char* clip, float lengthS, bool loop = false) {
    auto& s = eng_.CreateObject(name).AddComponent<AudioSource>();
    s.clip = {clip, lengthS};
    s.loop = loop;
    return s;
  }
  // The game goes first, so the mixer hears the sources as this frame left them; a Play, Stop or
  // volume change shows in the mix only after the next Frame().
  void Frame() {
    eng_.RunFrame();
    audio_.Update(eng_.engine(), 1.0 / 60);
  }
  // Rounds to whole frames: 0.3 s gives 18.5, cut to 18 frames.
  void Seconds(double s) {
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) Frame();
  }
  // The position in the mixed sound, not wall time. The capture interleaves left and right, so
  // half its size is the number of sample frames.
  double Now() const { return double(audio_.capture().size() / 2) / kRate; }
  // An empty window measures 0, so mix some frames after taking fromS, or a check for silence
  // passes without having heard anything.
  double RmsSince(double fromS) { return test::Rms(audio_.capture(), kRate, {fromS, Now()}); }
  // Declared before audio_ and so destroyed after it: audio_ was opened with this engine's log.
  test::TestEngine eng_;
  AudioOut audio_;
};

TEST_F(AudioTest, PlayingSourceIsHeardAtItsGainAndPitch) {
  AudioSource& horn = Source("Horn", "horn", 0.9f);
  horn.volume = 0.5f;
  horn.pitch = 1.5f;
  eng_.engine().audio().SetMasterVolume(0.8f);
  Frame();
  EXPECT_FALSE(audio_.clipPlaying(horn));  // not asked to play yet
  horn.Play();
  Frame();
  ASSERT_TRUE(audio_.clipPlaying(horn));
  // Volume 0.5 × master 0.8; no source leads the group here, so its level leaves the product
  // alone.
  EXPECT_FLOAT_EQ(audio_.clipGain(horn), 0.4f);
  EXPECT_FLOAT_EQ(audio_.clipPitch(horn), 1.5f);
  eng_.engine().audio().SetMasterVolume(0);
  Frame();
  EXPECT_FLOAT_EQ(audio_.clipGain(horn), 0);
  horn.Stop();
  Frame();
  EXPECT_FALSE(audio_.clipPlaying(horn));
}

TEST_F(AudioTest, LoopingSourceKeepsPlayingAndAClipEndsWithItsLength) {
  AudioSource& steps = Source("Footsteps", "footsteps", 1.0f, true);
  AudioSource& click = Source("Click", "click", 0.04f);
  steps.Play();
  click.Play();
  Frame();
  EXPECT_TRUE(audio_.clipPlaying(steps));
  EXPECT_TRUE(audio_.clipPlaying(click));
  // Longer than both clips: the click's 0.04 s spans the first frame and then runs out, while the
  // footsteps pass their 1.0 s and have to start over.
  Seconds(1.5);
  EXPECT_TRUE(audio_.clipPlaying(steps));
  EXPECT_FALSE(audio_.clipPlaying(click));
}

TEST_F(AudioTest, SourceThatStopsBeingLiveFallsSilent) {
  AudioSource& hum = Source("Engine", "engine", 2.0f, true);
  hum.Play();
  Seconds(0.3);
  ASSERT_TRUE(audio_.clipPlaying(hum));
  EXPECT_GT(RmsSince(0.1), 0.005);
  hum.gameObject().SetActive(false);
  Frame();
  EXPECT_FALSE(audio_.clipPlaying(hum));
  const double off = Now();
  Seconds(0.3);
  // 1e-4 of full scale is -80 dBFS. The first 20 ms are left out, so a short fade would not count
  // as sound.
  EXPECT_LT(RmsSince(off + 0.02), 1e-4);
}

TEST_F(AudioTest, MissingClipIsLoggedOnceAndNothingPlays) {
  AudioSource& s = Source("Nothing", "no_such_clip", 1.0f);
  s.Play();
  Frame();
  s.Play();
  Frame();
  EXPECT_FALSE(audio_.clipPlaying(s));
  // The second Play() asks for the same missing clip again and must not add another line.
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
  // Without this floor an empty folder would pass, as 0 clips loaded would equal 0 files.
  EXPECT_GE(files, 20);
  EXPECT_EQ(audio_.loadedClipCount(), files);
}

// The Sound slider drives the button sound, the lead of the effects; the Music slider the music.
TEST_F(AudioTest, GroupLevelsFollowTheirLeadSources) {
  // Never played in this test: a lead sets its group's level by its volume alone, heard or not.
  AudioSource& click = Source("ButtonClick", "click", 0.05f);
  click.leadsGroup = true;
  AudioSource& music = Source("Music", "music_level", 19.2f, true);
  music.group = AudioGroup::Music;
  music.leadsGroup = true;
  music.volume = 0.6f;
  AudioSource& speech = Source("Goto_Destination", "Goto_Destination", 2.6f);
  speech.volume = 0.5f;
  click.volume = 0.4f;
  music.Play();
  speech.Play();
  Frame();
  EXPECT_FLOAT_EQ(audio_.clipGain(speech), 0.2f);  // 0.5 × Sound 0.4
  EXPECT_FLOAT_EQ(audio_.clipGain(music), 0.6f);   // the lead is heard at its own volume
  click.volume = 0;
  Frame();
  EXPECT_FLOAT_EQ(audio_.clipGain(speech), 0);
  EXPECT_FLOAT_EQ(audio_.clipGain(music), 0.6f);
  // The lead gone (its panel closed), the last level holds.
  click.gameObject().SetActive(false);
  Frame();
  EXPECT_FLOAT_EQ(audio_.clipGain(speech), 0);
}

TEST_F(AudioTest, SpatialSourceIsPannedAndFadesWithDistance) {
  GameObject& camObj = eng_.CreateObject("Cam");
  camObj.AddComponent<Camera>();
  AudioSource& car = Source("Car", "engine", 2.0f, true);
  car.spatial = true;
  car.minDistanceM = 5;
  car.maxDistanceM = 60;
  car.transform().SetPosition({8, 0, 0});  // to the camera's right
  car.Play();
  Seconds(0.5);
  const double right = test::ChannelRms(audio_.capture(), kRate, {0.1, Now()}, 1);
  const double left = test::ChannelRms(audio_.capture(), kRate, {0.1, Now()}, 0);
  EXPECT_GT(right, 2 * left);
  // Turned round, the camera hears it on the left.
  camObj.transform().SetRotation(Quat::Euler(0, 180, 0));
  double from = Now();
  Seconds(0.5);
  EXPECT_GT(test::ChannelRms(audio_.capture(), kRate, {from + 0.05, Now()}, 0),
            2 * test::ChannelRms(audio_.capture(), kRate, {from + 0.05, Now()}, 1));
  const double near = RmsSince(from + 0.05);
  // Same direction as at 8 m, so the panning stays as it was and the drop in level comes from
  // distance alone.
  car.transform().SetPosition({30, 0, 0});
  from = Now();
  Seconds(0.5);
  const double mid = RmsSince(from + 0.05);
  car.transform().SetPosition({0, 0, 80});
  from = Now();
  Seconds(0.5);
  EXPECT_LT(mid, 0.7 * near);
  EXPECT_LT(RmsSince(from + 0.05), 1e-4);  // beyond its reach
}

TEST(AudioRecording, TheWavFileHoldsWhatWasMixed) {
  const std::string path = ::testing::TempDir() + "/busline_audio_rec.wav";
  std::vector<int16_t> mixed;
  {
    test::TestEngine eng;
    AudioOut audio;
    AudioOutOptions o;
    o.useDevice = false;
    o.keepCapture = true;
    o.recordPath = path;
    ASSERT_TRUE(audio.Open(std::string(BL_SOURCE_DIR) + "/assets", eng.log(), o));
    auto& s = eng.CreateObject("Horn").AddComponent<AudioSource>();
    s.clip = {"horn", 0.9f};
    s.Play();
    for (int i = 0; i < 45; ++i) {
      eng.RunFrame();
      audio.Update(eng.engine(), 1.0 / 60);
    }
    // Copied out because the capture goes with the AudioOut at the end of this block, which also
    // comes before the file is read back.
    mixed = audio.capture();
  }
  int rate = 0;
  std::vector<int16_t> read = ReadWavStereo16(path, &rate);
  EXPECT_EQ(rate, kRate);
  // 45 frames are 0.75 s, times two channels. Multiplying first matters: 45 / 60 alone is 0 in
  // integers.
  EXPECT_EQ(read.size(), size_t(kRate * 45 / 60) * 2);
  EXPECT_EQ(read, mixed);
  // Two silent buffers would also match; the 0.9 s horn sounds through this whole window.
  EXPECT_GT(test::Rms(read, rate, {0.05, 0.7}), 0.01);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace bl::desktop
