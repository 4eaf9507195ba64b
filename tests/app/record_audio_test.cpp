// --record-audio on the program itself: a headless level run writes the mix on game time, and
// the WAV follows the player's Sound setting as the speakers would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/program_run.h"

#if BL_HAVE_DESKTOP
#include "desktop/audio_out.h"
#include "tests/desktop/audio_measure.h"

namespace bl::test {
namespace {

using RecordAudioProgram = ProgramTest;

TEST_F(RecordAudioProgram, AHeadlessRunWritesWhatThePlayerHearsOnGameTime) {
  struct Case {
    const char* what;
    int soundSetting;  // 1: the player switched the sound off
  };
  for (const Case& c : {Case{"sound on", 0}, Case{"sound off", 1}}) {
    SCOPED_TRACE(c.what);
    const std::string store = Path(std::string("save-") + std::to_string(c.soundSetting) + ".db");
    const std::string wav = Path(std::string("run-") + std::to_string(c.soundSetting) + ".wav");
    ASSERT_EQ(
        Busline("store set SoundSetting " + std::to_string(c.soundSetting) + " --store " + store)
            .exitCode,
        0);
    ProgramRun run = Busline("--headless --store " + store +
                             " --play bus:3:0 --autopilot --seconds 8 --record-audio " + wav);
    ASSERT_EQ(run.exitCode, 3) << run.out;  // the time ran out, the level goes on
    int rate = 0;
    const std::vector<int16_t> pcm = desktop::ReadWavStereo16(wav, &rate);
    ASSERT_EQ(rate, desktop::AudioOut::kRate);
    // Eight seconds of game time, however fast the machine ran them.
    EXPECT_NEAR(double(pcm.size() / 2) / rate, 8.0, 0.05);
    const double rms = Rms(pcm, rate, {1, 8});
    if (c.soundSetting == 0)
      EXPECT_GT(rms, 0.01) << Dbfs(rms) << " dBFS";
    else
      EXPECT_LT(rms, 1e-4) << Dbfs(rms) << " dBFS";
  }
}

}  // namespace
}  // namespace bl::test
#endif
