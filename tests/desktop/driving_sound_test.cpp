// What the player hears in a bus level, measured on the mix: the engine against the revs, the
// Sound and Music volumes, the flasher's ticks and the held horn.
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/audio_out.h"
#include "levels/horn.h"
#include "levels/passenger_stops.h"
#include "platform/ui.h"
#include "scenes/hud_builder.h"
#include "scenes/traffic_sounds.h"
#include "tests/desktop/audio_measure.h"
#include "tests/scenes/bus_fixture.h"

namespace bl::test {
namespace {

constexpr int kRate = desktop::AudioOut::kRate;

class DrivingSound : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop::AudioOutOptions o;
    o.useDevice = false;
    o.keepCapture = true;
    ASSERT_TRUE(audio.Open(std::string(BL_SOURCE_DIR) + "/assets", g.eng.log(), o));
    bus = g.manager().PlayerBus->GetComponent<VehicleController>();
    ASSERT_NE(bus, nullptr);
    Levels(1, 0);
    Drive({});
    // The open road: no stop to pull in at, and the traffic's engines silent, so what is
    // measured is the bus.
    g.eng.engine().ForEachObject([](GameObject& o) {
      if (o.GetComponent<Pick_Passengers>() || o.GetComponent<Drop_Passenger>()) o.SetActive(false);
      if (o.GetComponent<scenes::TrafficSounds>()) o.GetComponent<AudioSource>()->SetEnabled(false);
    });
  }
  void Levels(float sound, float music) {
    g.manager().SoundSlider->SetValue(sound);
    g.manager().MusicSlider->SetValue(music);
  }
  void Drive(VehicleControls c) { g.eng.engine().vehicles().overrideControls = c; }
  void Seconds(double s) {
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) {
      g.eng.RunFrame();
      audio.Update(g.eng.engine(), 1.0 / 60);
    }
  }
  double Now() const { return double(audio.capture().size() / 2) / kRate; }
  // Measures over the last `s` seconds.
  double RmsLast(double s) { return Rms(audio.capture(), kRate, {Now() - s, Now()}); }
  double PitchLast(double s) {
    return ZeroCrossingsPerS(audio.capture(), kRate, {Now() - s, Now()});
  }

  BusGame g{keys::kBusModeNight, 0};
  desktop::AudioOut audio;
  VehicleController* bus = nullptr;
};

TEST_F(DrivingSound, TheEngineIsLouderAndHigherAtSpeedThanAtIdle) {
  Seconds(3);
  const double idleRms = RmsLast(1.5), idlePitch = PitchLast(1.5);
  const float idleRpm = bus->engineRpm();
  VehicleControls full;
  full.throttle = 1;
  Drive(full);
  std::vector<int> gears;
  for (int i = 0; i < 9 * 4; ++i) {
    Seconds(0.25);
    if (gears.empty() || gears.back() != bus->gear()) gears.push_back(bus->gear());
  }
  ASSERT_GT(bus->speedKmh(), 30);
  const double fastRms = RmsLast(1.5), fastPitch = PitchLast(1.5);
  EXPECT_GT(bus->engineRpm(), idleRpm * 1.8f);
  EXPECT_GT(fastRms, idleRms * 1.5) << Dbfs(idleRms) << " dBFS at idle";
  EXPECT_GT(fastPitch, idlePitch * 1.4) << idlePitch << " crossings a second at idle";
  // An automatic box: it pulled away in first and changed up gear by gear.
  ASSERT_GE(gears.size(), 3u);
  for (size_t i = 0; i < gears.size(); ++i) EXPECT_EQ(gears[i], static_cast<int>(i) + 1);
  // Coasting, the load goes and the note drops.
  Drive({});
  Seconds(1);
  EXPECT_LT(bus->engineLoad(), 0.05f);
  EXPECT_LT(RmsLast(0.5), fastRms);
}

TEST_F(DrivingSound, SoundZeroSilencesEveryEffectWhileTheMusicPlays) {
  Levels(0, 0);
  VehicleControls go;
  go.throttle = 1;
  Drive(go);
  if (GameObject* a = g.eng.engine().Find("Goto_Destination"))
    a->GetComponent<AudioSource>()->Play();
  bus->indicator = IndicatorState::All;
  Seconds(2);
  EXPECT_LT(RmsLast(1.9), 1e-4) << Dbfs(RmsLast(1.9)) << " dBFS";  // engine, traffic, speech
  Levels(0, 0.8f);
  Seconds(1);
  EXPECT_GT(RmsLast(0.8), 0.01);  // the music alone
  Levels(1, 0);
  Seconds(1);
  EXPECT_GT(RmsLast(0.8), 0.01);  // the effects are back
}

TEST_F(DrivingSound, TheIndicatorTicksAtTheFlashersPeriod) {
  Seconds(0.5);
  bus->StopEngine();  // a quiet cab, so the ticks stand out
  Seconds(0.5);
  const double from = Now();
  bus->indicator = IndicatorState::Left;
  Seconds(4);
  std::vector<int16_t> part(audio.capture().begin() + static_cast<long>(from * kRate) * 2,
                            audio.capture().end());
  std::vector<double> at = Onsets(part, kRate, 0.02, 0.1);
  ASSERT_GE(at.size(), 8u);
  // Tick as the lamp lights, tock as it goes out: half a period apart, from the switch on.
  EXPECT_LT(at.front(), 0.05);
  for (size_t i = 1; i < at.size(); ++i)
    EXPECT_NEAR(at[i] - at[i - 1], kIndicatorPeriodS / 2, 0.02) << i;
  bus->indicator = IndicatorState::Off;
  Seconds(0.5);
  const double off = Now();
  Seconds(2);
  EXPECT_LT(Rms(audio.capture(), kRate, {off, Now()}), 0.002);
}

TEST_F(DrivingSound, TheHornIsHeardWhileHeld) {
  bus->StopEngine();
  Seconds(1);
  const double quiet = RmsLast(0.8);
  GameObject* button = g.eng.engine().Find(scenes::hud_names::Horn);
  ASSERT_NE(button, nullptr);
  Horn* horn = button->GetComponent<Horn>();
  horn->OnPointerDown(PointerEvent{});
  Seconds(2);
  const double held = RmsLast(1.8);
  horn->OnPointerUp(PointerEvent{});
  Seconds(1);
  EXPECT_GT(held, 0.05);
  EXPECT_GT(held, 10 * quiet);
  EXPECT_LT(RmsLast(0.8), held / 10);
}

}  // namespace
}  // namespace bl::test
