// The bundled demo as a newcomer meets it: rendered offline by the player,
// then listened to by measuring every note of both voices against the tune
// it is meant to play.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "wav_file.h"

namespace {

namespace fs = std::filesystem;
using testing_process::Result;

const std::string Player = QUAVOX_BIN;
const std::string DemoRom = std::string(QUAVOX_ROM_DIR) + "/demo.bin";

constexpr int SampleRate = 62880;
constexpr int SamplesPerTick = SampleRate / 60;  // the demo counts time in 262-line ticks
constexpr int TicksPerBeat = 24;
constexpr int CanonDelayTicks = 8 * TicksPerBeat;  // voice 2 enters two bars late

// The tune as sheet music: Frere Jacques in C, notes as MIDI numbers for
// voice 1; voice 2 sings it an octave lower.
struct Note {
  int midi;
  int beatsTimesTwo;
};
constexpr int C5 = 72, D5 = 74, E5 = 76, F5 = 77, G5 = 79, A5 = 81, G4 = 67;
const std::vector<Note> Tune = {
    {C5, 2}, {D5, 2}, {E5, 2}, {C5, 2},                    // Frere Jacques,
    {C5, 2}, {D5, 2}, {E5, 2}, {C5, 2},                    // frere Jacques,
    {E5, 2}, {F5, 2}, {G5, 4},                             // dormez-vous?
    {E5, 2}, {F5, 2}, {G5, 4},                             // Dormez-vous?
    {G5, 1}, {A5, 1}, {G5, 1}, {F5, 1}, {E5, 2}, {C5, 2},  // Sonnez les matines,
    {G5, 1}, {A5, 1}, {G5, 1}, {F5, 1}, {E5, 2}, {C5, 2},  // sonnez les matines,
    {C5, 2}, {G4, 2}, {C5, 4},                             // ding, dang, dong,
    {C5, 2}, {G4, 2}, {C5, 4},                             // ding, dang, dong.
};

double EqualTemperament(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }
double Cents(double measured, double wanted) { return 1200.0 * std::log2(measured / wanted); }

// The pitch of a steady tone in samples [from, to): whole periods between the
// first and the last upward crossing of the mean level. Returns 0 when fewer
// than three crossings exist (silence or no tone).
double MeasurePitch(const std::vector<int16_t>& x, int from, int to) {
  double mean = 0;
  for (int i = from; i < to; ++i) mean += x[size_t(i)];
  mean /= (to - from);
  int first = -1, last = -1, crossings = 0;
  for (int i = from + 1; i < to; ++i) {
    if (x[size_t(i) - 1] < mean && x[size_t(i)] >= mean) {
      if (first < 0) first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings < 3) return 0;
  return (crossings - 1) * double(SampleRate) / (last - first);
}

// The share of a window's varying power that lies at frequency f (Goertzel).
double PowerShare(const std::vector<int16_t>& x, int from, int to, double f) {
  double mean = 0, total = 0;
  for (int i = from; i < to; ++i) mean += x[size_t(i)];
  mean /= (to - from);
  double k = 2 * std::cos(2 * M_PI * f / SampleRate), s1 = 0, s2 = 0;
  for (int i = from; i < to; ++i) {
    double v = x[size_t(i)] - mean;
    total += v * v;
    double s0 = v + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double n = to - from;
  double atF = (s1 * s1 + s2 * s2 - k * s1 * s2) * 2 / n;  // power of the sinusoid at f, times n
  return total > 0 ? atF / total : 0;
}

int Lowest(const std::vector<int16_t>& x, int from, int to) {
  int v = INT16_MAX;
  for (int i = from; i < to; ++i) v = std::min(v, int(x[size_t(i)]));
  return v;
}
int Highest(const std::vector<int16_t>& x, int from, int to) {
  int v = INT16_MIN;
  for (int i = from; i < to; ++i) v = std::max(v, int(x[size_t(i)]));
  return v;
}

struct Rendering {
  Result run;
  std::optional<testing_wav::WavFile> wav;
};

// Renders the demo once per command line; each suite reuses its rendering.
Rendering Render(const std::vector<std::string>& options) {
  std::string dir = testing_process::MakeTempDir("demo");
  std::vector<std::string> args = {Player, "-r", DemoRom, "-o", "demo.wav", "-wav"};
  args.insert(args.end(), options.begin(), options.end());
  Rendering r;
  r.run = testing_process::Run(args, dir);
  r.wav = testing_wav::ReadWavFile(dir + "/demo.wav");
  fs::remove_all(dir);
  return r;
}

void ExpectCleanRun(const Rendering& r, int channels, int seconds) {
  EXPECT_EQ(r.run.exitCode, 0) << r.run.output;
  EXPECT_EQ(r.run.output.find("Illegal write"), std::string::npos) << r.run.output;
  EXPECT_EQ(r.run.output.find("Boom!"), std::string::npos) << r.run.output;
  ASSERT_TRUE(r.wav && r.wav->sizesMatch);
  EXPECT_EQ(r.wav->channels, channels);
  EXPECT_EQ(r.wav->sampleRate, SampleRate);
  EXPECT_EQ(r.wav->samples.size(), size_t(channels) * SampleRate * seconds);
}

// 17 seconds: voice 1 plays the whole tune and starts it over at 12.8 s,
// voice 2 plays it once from 3.2 s to 16 s and starts over too.
class DemoStereoTest : public ::testing::Test {
 protected:
  static constexpr int Seconds = 17;
  static void SetUpTestSuite() { rendering_ = new Rendering(Render({"-s", "-time", "17", "-fast"})); }
  static void TearDownTestSuite() {
    delete rendering_;
    rendering_ = nullptr;
  }
  static Rendering* rendering_;
};
Rendering* DemoStereoTest::rendering_ = nullptr;

TEST_F(DemoStereoTest, RendersWithoutRefusedWritesOrBadOpcodes) {
  ExpectCleanRun(*rendering_, 2, Seconds);
}

// Each voice on its own channel, note after note, across the loop: every note
// at its place in time and within 3 cents of equal temperament. A line that
// overran its 76 cycles, a wrong increment or a tick of the wrong length puts
// notes tens of cents off or shifts them out of their windows.
TEST_F(DemoStereoTest, EveryNoteOfBothVoicesIsInTuneAndOnTime) {
  ASSERT_TRUE(rendering_->wav && rendering_->wav->sizesMatch);
  struct Voice {
    int channel;
    int startTick;
    int octave;
  };
  for (Voice voice : {Voice{0, 0, 0}, Voice{1, CanonDelayTicks, -12}}) {
    std::vector<int16_t> x = rendering_->wav->Channel(voice.channel);
    int tick = voice.startTick, notes = 0;
    for (size_t i = 0;; ++i) {
      const Note& note = Tune[i % Tune.size()];
      int ticks = note.beatsTimesTwo * TicksPerBeat / 2;
      // A margin at both ends: the note's first lines belong to the envelope's
      // attack, and the next note may begin a few lines into its tick.
      int from = tick * SamplesPerTick + SampleRate / 50, to = (tick + ticks) * SamplesPerTick - SampleRate / 100;
      if (to > int(x.size())) break;
      double wanted = EqualTemperament(note.midi + voice.octave);
      double measured = MeasurePitch(x, from, to);
      EXPECT_NEAR(Cents(measured, wanted), 0.0, 3.0)
          << "channel " << voice.channel << " note " << i << " at " << tick / 60.0 << " s: wanted " << wanted
          << " Hz, measured " << measured << " Hz";
      tick += ticks;
      ++notes;
    }
    EXPECT_GT(notes, int(Tune.size())) << "the render must reach the second pass of channel " << voice.channel;
  }
}

// Voice 2 waits two bars at the silent level, so the right channel holds one
// value until it enters; from then on both channels keep sounding.
TEST_F(DemoStereoTest, SecondVoiceEntersAfterTwoBarsAndBothKeepPlaying) {
  ASSERT_TRUE(rendering_->wav && rendering_->wav->sizesMatch);
  std::vector<int16_t> left = rendering_->wav->Channel(0), right = rendering_->wav->Channel(1);
  int entry = CanonDelayTicks * SamplesPerTick, startup = SampleRate / 100;
  EXPECT_EQ(Lowest(right, startup, entry), Highest(right, startup, entry));
  EXPECT_LT(Lowest(left, startup, entry), Highest(left, startup, entry));
  for (int second = 4; second < Seconds; ++second) {
    int from = second * SampleRate, to = from + SampleRate / 2;
    EXPECT_LT(Lowest(left, from, to), Highest(left, from, to)) << "left silent at " << second << " s";
    EXPECT_LT(Lowest(right, from, to), Highest(right, from, to)) << "right silent at " << second << " s";
  }
}

// The README's first command: mono, the two voices mixed into one channel.
TEST(DemoMonoTest, FirstNoteIsMiddleCsOctaveAndTheRoundHasBothVoices) {
  Rendering r = Render({"-time", "4", "-fast"});
  ExpectCleanRun(r, 1, 4);
  ASSERT_TRUE(r.wav && r.wav->sizesMatch);
  std::vector<int16_t> x = r.wav->Channel(0);
  double first = MeasurePitch(x, SampleRate / 50, TicksPerBeat * SamplesPerTick - SampleRate / 100);
  EXPECT_NEAR(Cents(first, EqualTemperament(C5)), 0.0, 3.0) << first << " Hz";
  // At 3.2 s voice 1 sings E5 while voice 2 begins on C4: each fundamental
  // carries a good part of the mixed power, the notes between them none.
  int from = CanonDelayTicks * SamplesPerTick + SampleRate / 50, to = from + SampleRate / 3;
  EXPECT_GT(PowerShare(x, from, to, EqualTemperament(E5)), 0.2);
  EXPECT_GT(PowerShare(x, from, to, EqualTemperament(C5 - 12)), 0.2);
  EXPECT_LT(PowerShare(x, from, to, EqualTemperament(C5 - 12 + 5)), 0.02);
}

}  // namespace
