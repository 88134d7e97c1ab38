// The player on a DPC cartridge of ours (cartridges/dpc.asm), rendered once
// offline in stereo at full volume and checked from the WAV recording: the
// display data its fetchers read, the random numbers, and the three music
// fetchers' square waves, alone and together, whose pitch follows the
// crystal's oscillator, not the player's clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "levels.h"
#include "wav_file.h"

namespace {

namespace fs = std::filesystem;
using testing_process::Result;

const std::string Player = QUAVOX_BIN;
const std::string Roms = QUAVOX_ROM_DIR;

using Levels = std::pair<int, int>;  // L0, L1

// A stretch of frames holding one pair of levels.
struct Stretch {
  Levels levels;
  size_t start, length;
};

// The recording: every frame's levels, and the same compressed into runs.
struct Recording {
  int sampleRate = 0;
  std::vector<Levels> frames;
  std::vector<Stretch> runs;
};

// The console's cycles in one second of the recording, and the oscillator's
// steps in one cycle: 20,000 a second of the reference emulators' clock,
// 1,193,191.67 cycles a second (3,579,575 / 3).
constexpr double RecordingCycles = 1194720;
constexpr double StepsPerCycle = 20000.0 * 3 / 3579575;

struct Voice {
  int fetcher, weight, top, bottom;  // as dpc.asm sets them
};
const Voice Voices[] = {{5, 4, 99, 24}, {6, 5, 79, 39}, {7, 6, 63, 47}};

class DpcRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string dir = testing_process::MakeTempDir("dpc");
    const Result run = testing_process::Run({Player, "-r", Roms + "/dpc.bin", "-o", "dpc.wav", "-wav", "-s", "-v", "1",
                                             "-time", "6", "-fast", "-tia", "-mix", "linear"},
                                            dir, 120);
    run_ = new Result(run);
    recording_ = new Recording;
    if (const std::optional<testing_wav::WavFile> wav = testing_wav::ReadWavFile(dir + "/dpc.wav")) {
      recording_->sampleRate = wav->sampleRate;
      for (size_t n = 0; n + 1 < wav->samples.size(); n += 2) {
        const Levels levels = {LevelOf(wav->samples[n]), LevelOf(wav->samples[n + 1])};
        recording_->frames.push_back(levels);
        if (recording_->runs.empty() || recording_->runs.back().levels != levels) {
          recording_->runs.push_back({levels, n / 2, 0});
        }
        recording_->runs.back().length++;
      }
    }
    fs::remove_all(dir);
  }
  static void TearDownTestSuite() {
    delete run_;
    delete recording_;
  }

  // A stereo sample at full volume in the linear mix is 4095 x (L - 8);
  // anything else is no level.
  static int LevelOf(int16_t sample) {
    return sample % testing_levels::StereoAmplitude ? -1 : sample / testing_levels::StereoAmplitude + 8;
  }

  void SetUp() override {
    ASSERT_EQ(run_->exitCode, 0) << run_->output << run_->errors;
    ASSERT_EQ(run_->output.find("Illegal write"), std::string::npos) << run_->output;
    ASSERT_EQ(run_->output.find("Boom!"), std::string::npos) << run_->output;
    ASSERT_EQ(recording_->sampleRate, 62880);
    ASSERT_EQ(recording_->frames.size(), 6u * 62880);
    // Silence until the first step, then the data's 64 steps and the random
    // numbers' 64.
    ASSERT_GT(recording_->runs.size(), 1 + 64 + 64u);
    ASSERT_EQ(recording_->runs[0].levels, Levels(0, 0));
  }

  // Run 1 + n: the data's step n, then the random numbers'.
  static const Stretch& Step(size_t n) { return recording_->runs[1 + n]; }

  // The frames of the music's part p (1 to 4), where AUDV1 holds p, after
  // the steps.
  static std::vector<int> Part(int p) {
    std::vector<int> levels;
    for (size_t n = Step(128).start; n < recording_->frames.size(); n++) {
      if (recording_->frames[n].second == p) levels.push_back(recording_->frames[n].first);
    }
    return levels;
  }

  static inline Result* run_;
  static inline Recording* recording_;
};

// Fetcher 0 reads display bytes 0 to 63, fetcher 1 the same ANDed with its
// flag, set from the read that finds its counter's low byte at its top
// ($F0) and cleared from the one that finds it at its bottom ($E0); its
// counter starts at $7FF and counts down a read. AUDV keeps the low nibble.
TEST_F(DpcRunTest, TheFetchersPlayTheDisplayData) {
  for (size_t n = 0; n < 64; n++) {
    const int byte = int(((n * 7 + 3) & 0x0F) | ((n << 4) & 0xF0));
    const unsigned low = 0xFF - unsigned(n);
    const bool flag = low <= 0xF0 && low > 0xE0;
    EXPECT_EQ(Step(n).levels, Levels(byte & 15, flag ? byte & 15 : 0)) << "step " << n;
    EXPECT_EQ(Step(n).length, 16u) << "step " << n << ": four lines";
  }
}

// From its reset to 1, the random number's values in turn: each the last
// shifted left, taking in the complement of the exclusive or of bits 7, 5,
// 4 and 3; its low nibble on AUDV0, its high one on AUDV1.
TEST_F(DpcRunTest, TheRandomNumbersComeInTheShiftRegistersOrder) {
  unsigned r = 1;
  for (size_t n = 0; n < 64; n++) {
    r = (r << 1 | (~(r >> 7 ^ r >> 5 ^ r >> 4 ^ r >> 3) & 1)) & 0xFF;
    EXPECT_EQ(Step(64 + n).levels, Levels(int(r & 15), int(r >> 4))) << "step " << n;
  }
}

// The flag of one voice in each frame, from the amplitude: the weighted sum
// of the three flags, each sum distinct.
std::vector<bool> FlagsOf(const std::vector<int>& amplitudes, int weight) {
  std::vector<bool> flags;
  for (int a : amplitudes) {
    bool found = false;
    for (int heard = 0; heard < 8; heard++) {
      if (a == (heard & 1) * 4 + (heard >> 1 & 1) * 5 + (heard >> 2) * 6) {
        flags.push_back((heard >> (weight - 4)) & 1);
        found = true;
      }
    }
    EXPECT_TRUE(found) << "amplitude " << a << " is no sum of the weights";
  }
  return flags;
}

// A voice's frequency in the recording's seconds, from its first rise to
// its last, and the part of its periods that it is high.
struct Measured {
  double frequency, high;
};

Measured Measure(const std::vector<bool>& flags, int sampleRate) {
  std::vector<size_t> rises;
  for (size_t n = 1; n < flags.size(); n++) {
    if (flags[n] && !flags[n - 1]) rises.push_back(n);
  }
  if (rises.size() < 2) return {0, 0};
  size_t high = 0;
  for (size_t n = rises.front(); n < rises.back(); n++) high += flags[n];
  const double span = double(rises.back() - rises.front());
  return {double(sampleRate) * double(rises.size() - 1) / span, double(high) / span};
}

// A music fetcher's flag is high while its counter, counting down from the
// top a step and loading it again after 0, is above the bottom: a period of
// top + 1 steps, high for top - bottom of them. At 20,000 steps a second of
// the crystal that is 20,025.6 / (top + 1) Hz in the recording, whose
// second is the player's 1,194,720 cycles; by the player's clock it would
// be 0.13 % lower. Each voice alone, then all three together.
TEST_F(DpcRunTest, TheMusicFetchersPlayTheOscillatorsPitch) {
  for (int p = 1; p <= 4; p++) {
    const std::vector<int> part = Part(p);
    // 20,000 lines of four frames.
    EXPECT_NEAR(double(part.size()), 80000, 8) << "part " << p;
    for (const Voice& v : Voices) {
      if (p < 4 && v.fetcher != 4 + p) continue;
      if (p < 4) {
        for (int a : part) ASSERT_TRUE(a == 0 || a == v.weight) << "part " << p << ": amplitude " << a;
      }
      const Measured m = Measure(FlagsOf(part, v.weight), recording_->sampleRate);
      const double expected = StepsPerCycle * RecordingCycles / (v.top + 1);
      EXPECT_NEAR(m.frequency / expected, 1, 0.001)
          << "part " << p << ", fetcher " << v.fetcher << ": " << m.frequency << " Hz, expected " << expected;
      EXPECT_NEAR(m.high, double(v.top - v.bottom) / (v.top + 1), 0.01) << "part " << p << ", fetcher " << v.fetcher;
    }
  }
}

}  // namespace
