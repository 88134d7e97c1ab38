// The real-console demo (tia_demo.asm) as a listener hears it through the
// player under "-tia": every step on time in 262-line frames, every note of
// the melody and of the bass at the pitch the TIA's divider gives it (and
// how far that is from equal temperament), the drum as noise that dies away.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "levels.h"

namespace {

namespace fs = std::filesystem;

const std::string Player = QUAVOX_BIN;
const std::string DemoRom = std::string(QUAVOX_ROM_DIR) + "/tia_demo.bin";

constexpr int SampleRate = 62880;
constexpr int SamplesPerFrame = SampleRate / 60;  // 262 lines: 1048 samples
constexpr int FramesPerStep = 8;
constexpr int SamplesPerStep = FramesPerStep * SamplesPerFrame;
constexpr int Steps = 32;
// The first frame starts inside a line: it is 13 cycles short of 262 lines.
constexpr double FirstFrameShortBy = 13.0 / 19;  // in samples

// A note as the source intends it: its name, its place in equal temperament
// (MIDI number) and the AUDF that plays it on AUDC 12.
struct Note {
  const char* name;
  int midi, audf;
};
constexpr Note E3{"E3", 52, 31}, F3{"F3", 53, 29}, G3{"G3", 55, 26}, A3{"A3", 57, 23}, C4{"C4", 60, 19},
    D4{"D4", 62, 17}, E4{"E4", 64, 15}, F4{"F4", 65, 14}, A4{"A4", 69, 11}, C5{"C5", 72, 9}, Rest{"-", 0, -1};

const Note Melody[Steps] = {C4, E4, F4, A4, C5, A4, F4, E4, D4, F4, A4, C5, A4, F4, D4, C4,
                            E4, F4, A4, F4, E4, D4, C4, D4, E4, C4, A3, C4, F4, E4, C4, Rest};
// The bass plays on even steps, the drum on odd ones.
const Note Bass[Steps / 2] = {F3, F3, A3, A3, G3, G3, F3, F3, A3, A3, G3, G3, F3, E3, F3, F3};

double TiaPitch(const Note& note) { return 31440.0 / (6 * (note.audf + 1)); }
double EqualTemperament(const Note& note) { return 440.0 * std::pow(2.0, (note.midi - 69) / 12.0); }
double Cents(double measured, double wanted) { return 1200.0 * std::log2(measured / wanted); }

// Whole periods between the first and the last rise of a square wave in
// samples [from, to); 0 without three rises.
double MeasurePitch(const std::vector<int>& levels, int from, int to) {
  int first = -1, last = -1, rises = 0;
  for (int i = from + 1; i < to; i++) {
    if (levels[i - 1] == 0 && levels[i] > 0) {
      if (first < 0) first = i;
      last = i;
      rises++;
    }
  }
  return rises < 3 ? 0 : (rises - 1) * double(SampleRate) / (last - first);
}

class TiaDemoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = testing_process::MakeTempDir("tia-demo");
    // In the linear mix, which gives each channel's level back exactly.
    run_ = testing_process::Run({Player, "-r", DemoRom, "-o", "demo.raw", "-s", "-v", "1", "-time", "10", "-fast",
                                 "-tia", "-mix", "linear"},
                                dir_, 120);
    const std::vector<int> levels = testing_levels::LevelsOf(testing_process::ReadFile(dir_ + "/demo.raw"), true);
    for (size_t n = 0; n + 1 < levels.size(); n += 2) {
      left_.push_back(levels[n]);
      right_.push_back(levels[n + 1]);
    }
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // Where step k begins: the first step where the melody is first heard,
  // every later one 8 frames of exactly 262 lines after it.
  static int StepStart(int k) {
    int first = 0;
    while (first < int(left_.size()) && left_[first] == 0) first++;
    return first + int(std::lround(k * double(SamplesPerStep) - (k > 0 ? FirstFrameShortBy : 0)));
  }

  static std::string dir_;
  static testing_process::Result run_;
  static std::vector<int> left_, right_;
};
std::string TiaDemoTest::dir_;
testing_process::Result TiaDemoTest::run_;
std::vector<int> TiaDemoTest::left_, TiaDemoTest::right_;

TEST_F(TiaDemoTest, PlaysWithoutARefusedWrite) {
  EXPECT_EQ(run_.exitCode, 0) << run_.output;
  EXPECT_EQ(run_.output.find("Illegal write"), std::string::npos);
  EXPECT_EQ(left_.size(), 10u * SampleRate);
}

// Every step of two passes of the tune: the melody's note (or its rest) and,
// on even steps, the bass note, measured in frames 1 to 5 of the step,
// within a cent of the TIA's pitch; the notes' distance from equal
// temperament is what the divider allows, printed once.
TEST_F(TiaDemoTest, EveryNoteIsAtTheDividersPitchAndOnTime) {
  const int passes = 2;
  for (int k = 0; k < passes * Steps; k++) {
    const int from = StepStart(k) + SamplesPerFrame, to = StepStart(k) + 5 * SamplesPerFrame;
    ASSERT_LT(to, int(left_.size()));
    const Note& melody = Melody[k % Steps];
    if (melody.audf < 0) {
      for (int i = from; i < to; i++) ASSERT_EQ(left_[i], 0) << "step " << k << ", a rest";
    } else {
      const double cents = Cents(MeasurePitch(left_, from, to), TiaPitch(melody));
      EXPECT_LT(std::abs(cents), 1.0) << "step " << k << ", melody " << melody.name << ": " << cents << " cents";
      // The note's last frame is silent: the step ends where it should.
      const int last = StepStart(k) + 7 * SamplesPerFrame;
      for (int i = last + 40; i < last + SamplesPerFrame - 40; i++) {
        ASSERT_EQ(left_[i], 0) << "step " << k << ": the melody still sounds " << i - last << " samples into its last frame";
      }
    }
    if (k % 2 == 0) {
      const Note& bass = Bass[(k % Steps) / 2];
      const double cents = Cents(MeasurePitch(right_, from, to), TiaPitch(bass));
      EXPECT_LT(std::abs(cents), 1.0) << "step " << k << ", bass " << bass.name << ": " << cents << " cents";
    }
  }
  for (const Note& note : {E3, F3, G3, A3, C4, D4, E4, F4, A4, C5}) {
    std::printf("%s: AUDF %d, %.2f Hz, %+.1f cents from equal temperament\n", note.name, note.audf, TiaPitch(note),
                Cents(TiaPitch(note), EqualTemperament(note)));
  }
}

// On odd steps channel 1 is the drum: noise in its first frames, whose level
// falls with the envelope (15, 10, 6, 3), then silence for the rest of the
// step.
TEST_F(TiaDemoTest, TheDrumIsNoiseThatDiesAway) {
  for (int k = 1; k < 2 * Steps; k += 2) {
    const int start = StepStart(k);
    int changes = 0, loudest = 0;
    for (int i = start + 1; i < start + 3 * SamplesPerFrame; i++) {
      changes += right_[i] != right_[i - 1];
      loudest = std::max(loudest, right_[i]);
    }
    // A pass of the divider every 5 ticks (10 samples) sets a random bit:
    // about one change in 20 samples, 157 in 3 frames.
    EXPECT_GT(changes, 100) << "step " << k;
    EXPECT_EQ(loudest, 15) << "step " << k;
    for (int i = start + 5 * SamplesPerFrame; i < start + 7 * SamplesPerFrame; i++) {
      ASSERT_EQ(right_[i], 0) << "step " << k << ", sample " << i - start;
    }
  }
}

}  // namespace
