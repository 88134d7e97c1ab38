// The TIA's tone and noise generators under "-tia", heard in offline renders
// of small programs that the test writes itself: every AUDC mode at AUDF 0
// and 31, against the periods, high counts and waveforms measured on the
// console's reference emulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "levels.h"

namespace {

namespace fs = std::filesystem;
using testing_process::ReadFile;
using testing_process::Result;

const std::string Player = QUAVOX_BIN;

class TiaSoundTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing_process::MakeTempDir("tia-sound"); }
  void TearDown() override { fs::remove_all(dir_); }

  // A 4 KiB cartridge holding `code` at $F000, its reset vector there.
  std::string WriteCartridge(const std::string& name, const std::vector<uint8_t>& code) {
    std::vector<uint8_t> image(0x1000, 0);
    std::copy(code.begin(), code.end(), image.begin());
    image[0xFFC] = 0x00;
    image[0xFFD] = 0xF0;
    std::ofstream(dir_ + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    return name;
  }

  // Every frame of a render at the default rate and full volume, as levels:
  // in mono L0 + L1 (0..30), in stereo L0 and L1 in turn (0..15 each). The
  // linear mix gives them back exactly.
  std::vector<int> RenderLevels(const std::string& rom, int seconds, bool stereo = false) {
    std::vector<std::string> args = {Player, "-r", rom, "-o", "levels.raw", "-v", "1", "-time", std::to_string(seconds),
                                     "-fast", "-tia", "-mix", "linear"};
    if (stereo) args.push_back("-s");
    Result r = testing_process::Run(args, dir_, 120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return testing_levels::LevelsOf(ReadFile(dir_ + "/levels.raw"), stereo);
  }

  std::string dir_;
};

// AUDC = audc, AUDF = audf, AUDV = 15 on channel 0, then WSYNC for ever.
std::vector<uint8_t> ToneProgram(uint8_t audc, uint8_t audf) {
  return {0xA9, audc, 0x85, 0x15,  // LDA #audc, STA AUDC0
          0xA9, audf, 0x85, 0x17,  // LDA #audf, STA AUDF0
          0xA9, 0x0F, 0x85, 0x19,  // LDA #15, STA AUDV0
          0x85, 0x02,              // STA WSYNC
          0x4C, 0x0C, 0xF0};       // JMP to the STA WSYNC
}

// At the default rate a line is 4 frames and holds two audio ticks, the
// first at colour clock 37 and the second at 149: tick k is heard in frames
// 2k + 1 and 2k + 2, and in no other. Each tick's two frames are alike
// unless a volume write falls between them, as the programs' first ones may
// in tick 0 (frames at cycles 19 and 38).
std::vector<int> TickLevels(const std::vector<int>& frames) {
  std::vector<int> ticks;
  for (size_t k = 0; 2 * k + 2 < frames.size(); k++) {
    if (k > 0) {
      EXPECT_EQ(frames[2 * k + 1], frames[2 * k + 2]) << "tick " << k;
    }
    ticks.push_back(frames[2 * k + 1]);
  }
  return ticks;
}

using Runs = std::vector<std::pair<int, int>>;  // level 0 or 1, ticks

// "0x3 1x1 ..." as runs.
Runs ParseRuns(const std::string& text) {
  Runs runs;
  for (size_t at = 0; at < text.size();) {
    const int level = text[at] - '0';
    const size_t end = text.find(' ', at);
    runs.push_back({level, std::stoi(text.substr(at + 2, end - at - 2))});
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return runs;
}

// One period's runs, starting where the wave falls, so that the first run is
// a 0, as the measured waveforms are written.
Runs PeriodRuns(const std::vector<int>& bits, size_t from, size_t period) {
  size_t start = from;
  while (!(bits[start] == 0 && bits[start - 1] == 1)) start++;
  Runs runs;
  for (size_t i = start; i < start + period; i++) {
    if (runs.empty() || runs.back().first != bits[i]) {
      runs.push_back({bits[i], 1});
    } else {
      runs.back().second++;
    }
  }
  return runs;
}

bool SameUpToRotation(const Runs& a, const Runs& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); k += 2) {
    bool same = true;
    for (size_t i = 0; i < a.size() && same; i++) same = a[(i + k) % a.size()] == b[i];
    if (same) return true;
  }
  return false;
}

Runs Complement(Runs runs) {
  for (auto& run : runs) run.first ^= 1;
  // Still starting with a 0: the runs of the complement begin one later.
  std::rotate(runs.begin(), runs.begin() + 1, runs.end());
  return runs;
}

Runs Stretched(Runs runs, int by) {
  for (auto& run : runs) run.second *= by;
  return runs;
}

// Every mode at AUDF 0 and 31. Period and high ticks at AUDF 0 as measured
// (0 for the constant modes); the waveform too where it was written down.
// A toggle (modes 6, 7) or a Johnson count (14, 15) driven by the 5-bit
// counter keeps its phase as a bit of the chip's state: which of the two
// complementary waveforms a channel plays depends on how it got there, so
// those are checked up to a complement.
TEST_F(TiaSoundTest, EveryModeHasItsMeasuredPeriodAndWaveform) {
  const struct {
    uint8_t audc;
    int period, high;
    const char* waveform;
    bool eitherPhase;
  } modes[] = {
      {0, 0, 0, "", false},
      {1, 15, 8, "0x3 1x1 0x2 1x2 0x1 1x1 0x1 1x4", false},
      {2, 465, 248, "", false},
      {3, 465, 248, "", false},
      {4, 2, 1, "0x1 1x1", false},
      {5, 2, 1, "0x1 1x1", false},
      {6, 31, 13, "0x18 1x13", true},
      {7, 31, 15, "0x5 1x3 0x2 1x1 0x3 1x1 0x1 1x1 0x1 1x4 0x1 1x2 0x1 1x1 0x2 1x2", true},
      {8, 511, 256, "", false},
      {9, 31, 16, "0x4 1x1 0x2 1x1 0x1 1x2 0x2 1x5 0x3 1x2 0x1 1x3 0x1 1x1 0x1 1x1", false},
      {10, 31, 18, "0x13 1x18", false},
      {11, 0, 0, "", false},
      {12, 6, 3, "0x3 1x3", false},
      {13, 6, 3, "0x3 1x3", false},
      {14, 93, 49, "0x44 1x49", true},
      {15, 93, 46, "", true},
  };
  for (const auto& mode : modes) {
    for (int audf : {0, 31}) {
      const std::string what = "AUDC " + std::to_string(mode.audc) + ", AUDF " + std::to_string(audf);
      const std::string rom = WriteCartridge("tone.bin", ToneProgram(mode.audc, uint8_t(audf)));
      // Three periods of the longest mode at AUDF 31, after a settling time.
      const std::vector<int> ticks = TickLevels(RenderLevels(rom, 2));
      std::vector<int> bits;
      for (int level : ticks) {
        ASSERT_TRUE(level == 0 || level == 15) << what << ": level " << level;
        bits.push_back(level == 15);
      }
      // Settled: the counters' first states depend on what ran before, and a
      // divided mode takes up to 64 passes of its divider to leave them.
      const size_t from = 1000 + 64 * size_t(audf + 1);
      if (mode.period == 0) {
        // The DAC: the level is AUDV, whatever the divider.
        EXPECT_EQ(std::count(bits.begin() + from, bits.end(), 0), 0) << what;
        continue;
      }
      const size_t period = size_t(mode.period) * (audf + 1);
      ASSERT_GT(bits.size(), from + 3 * period) << what;
      size_t found = 0;
      for (size_t p = 1; p <= period && found == 0; p++) {
        bool repeats = true;
        for (size_t i = from; i + p < bits.size() && repeats; i++) repeats = bits[i] == bits[i + p];
        if (repeats) found = p;
      }
      EXPECT_EQ(found, period) << what;
      const size_t high = std::count(bits.begin() + from, bits.begin() + from + period, 1);
      if (mode.eitherPhase) {
        EXPECT_TRUE(high == size_t(mode.high) * (audf + 1) || high == period - size_t(mode.high) * (audf + 1))
            << what << ": " << high << " high";
      } else {
        EXPECT_EQ(high, size_t(mode.high) * (audf + 1)) << what;
      }
      if (*mode.waveform != '\0') {
        const Runs expected = Stretched(ParseRuns(mode.waveform), audf + 1);
        const Runs heard = PeriodRuns(bits, from, period);
        const bool matches = SameUpToRotation(heard, expected) ||
                             (mode.eitherPhase && SameUpToRotation(heard, Complement(expected)));
        EXPECT_TRUE(matches) << what;
      }
    }
  }
}

// The smallest period of a sequence from `from` on, up to `longest`; 0 if none.
size_t PeriodOf(const std::vector<int>& values, size_t from, size_t longest) {
  for (size_t p = 1; p <= longest; p++) {
    bool repeats = true;
    for (size_t i = from; i + p < values.size() && repeats; i++) repeats = values[i] == values[i + p];
    if (repeats) return p;
  }
  return 0;
}

// Two pure tones of 20 and 30 ticks (AUDC 4 at AUDF 9 and 14), at volumes
// 15 and 6: in stereo each channel keeps its own period; in mono the sum
// repeats every 60 ticks through the four levels 0, 6, 15 and 21.
TEST_F(TiaSoundTest, TwoChannelsPlayTogether) {
  const std::string rom = WriteCartridge(
      "two.bin", {0xA9, 0x04, 0x85, 0x15, 0x85, 0x16,  // AUDC0 = AUDC1 = 4
                  0xA9, 0x09, 0x85, 0x17,              // AUDF0 = 9
                  0xA9, 0x0E, 0x85, 0x18,              // AUDF1 = 14
                  0xA9, 0x0F, 0x85, 0x19,              // AUDV0 = 15
                  0xA9, 0x06, 0x85, 0x1A,              // AUDV1 = 6
                  0x85, 0x02, 0x4C, 0x16, 0xF0});      // WSYNC for ever
  const size_t from = 1000;
  const std::vector<int> mono = TickLevels(RenderLevels(rom, 1));
  EXPECT_EQ(PeriodOf(mono, from, 200), 60u);
  EXPECT_EQ(std::set<int>(mono.begin() + from, mono.end()), (std::set<int>{0, 6, 15, 21}));

  const std::vector<int> stereo = RenderLevels(rom, 1, true);
  std::vector<int> left, right;
  for (size_t n = 0; n + 1 < stereo.size(); n += 2) {
    left.push_back(stereo[n]);
    right.push_back(stereo[n + 1]);
  }
  const std::vector<int> leftTicks = TickLevels(left), rightTicks = TickLevels(right);
  EXPECT_EQ(PeriodOf(leftTicks, from, 200), 20u);
  EXPECT_EQ(PeriodOf(rightTicks, from, 200), 30u);
  EXPECT_EQ(std::set<int>(leftTicks.begin() + from, leftTicks.end()), (std::set<int>{0, 15}));
  EXPECT_EQ(std::set<int>(rightTicks.begin() + from, rightTicks.end()), (std::set<int>{0, 6}));
}

// AUDC 4 at `audf` and AUDV 15 on channel 0; 9 + 2 x `nops` cycles into
// line `lines` (29 with the 10 NOPs that the divider's test takes, between
// the line's ticks), `value` is written to TIA register `reg`: AUDC or AUDF
// first acts at tick 2 x lines + 1.
std::vector<uint8_t> ChangeProgram(uint8_t audf, uint8_t reg, uint8_t value, uint8_t lines, uint8_t nops = 10) {
  std::vector<uint8_t> code = {0xA9, 0x04, 0x85, 0x15,         // AUDC0 = 4
                               0xA9, audf, 0x85, 0x17,         // AUDF0
                               0xA9, 0x0F, 0x85, 0x19,         // AUDV0 = 15
                               0xA2, lines,                    // LDX #lines
                               0x85, 0x02, 0xCA, 0xD0, 0xFB};  // STA WSYNC, DEX, BNE back: cycle 4 of the line
  code.insert(code.end(), nops, 0xEA);
  const uint8_t wsync = uint8_t(0x17 + nops);                  // where the last STA WSYNC lands
  code.insert(code.end(), {0xA9, value, 0x85, reg,             // the write, ending at cycle 9 + 2 x nops
                           0x85, 0x02, 0x4C, wsync, 0xF0});    // WSYNC for ever
  return code;
}

// A volume write in the middle of a note is heard from the first frame at or
// after its cycle, and leaves the waveform alone: the square wave of AUDC 4
// goes on toggling at every tick, across the write. Written 29 cycles into
// line L it falls between the two frames of the line's first tick (cycles
// 19 and 38 of the line); 67 cycles in, between those of its second (57 and
// 76). One of those ticks is high, so exactly one of the two runs hears a
// tick at two levels.
TEST_F(TiaSoundTest, AVolumeWriteIsHeardFromItsCycleOn) {
  const uint8_t lines = 250;
  size_t splitTicks = 0;
  for (uint8_t nops : {10, 29}) {
    const size_t writeCycle = 76 * size_t{lines} + 9 + 2 * size_t{nops};
    const size_t firstHeard = (writeCycle + 18) / 19;
    const std::vector<int> frames =
        RenderLevels(WriteCartridge("volume.bin", ChangeProgram(0, 0x19, 8, lines, nops)), 1);
    ASSERT_GT(frames.size(), 4000u);
    for (size_t n = 41; n + 1 < 4000; n += 2) {
      // Frames n and n + 1 hear tick (n - 1) / 2.
      for (size_t f : {n, n + 1}) {
        const int loud = f < firstHeard ? 15 : 8;
        EXPECT_TRUE(frames[f] == 0 || frames[f] == loud) << "frame " << f << ": " << frames[f];
      }
      EXPECT_EQ(frames[n] == 0, frames[n + 1] == 0) << "frame " << n;
      EXPECT_NE(frames[n] == 0, frames[n - 2] == 0) << "frame " << n;
      splitTicks += frames[n] != frames[n + 1];
    }
  }
  EXPECT_EQ(splitTicks, 1u);
}

// AUDF changed while a note plays: the divider is not reset. A divider
// already past the new AUDF runs on to 31 and wraps before it can match, so
// the run in progress lasts 35 ticks whatever its phase (it had D + 1 ticks,
// then 31 - D more up to the wrap, and 3 to reach AUDF 2); one that is not
// past it matches at 2, a run of 3. Then every run is 3 ticks.
TEST_F(TiaSoundTest, AnAudfWriteWrapsADividerPastIt) {
  std::set<size_t> seen;
  for (uint8_t lines : {250, 253}) {
    const size_t firstTick = 2 * size_t{lines} + 1;
    const std::vector<int> ticks =
        TickLevels(RenderLevels(WriteCartridge("audf.bin", ChangeProgram(9, 0x17, 2, lines)), 1));
    ASSERT_GT(ticks.size(), 2000u);
    // The runs, each with the tick it starts on.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t k = 20; k < 2000; k++) {
      if (runs.empty() || ticks[k] != ticks[k - 1]) {
        runs.push_back({k, 1});
      } else {
        runs.back().second++;
      }
    }
    size_t changed = 0;
    while (changed + 1 < runs.size() && runs[changed + 1].first < firstTick) changed++;
    ASSERT_GT(changed, 2u);
    for (size_t r = 1; r < changed; r++) EXPECT_EQ(runs[r].second, 10u) << "run " << r;
    const size_t divider = firstTick - 1 - runs[changed].first;
    const size_t expected = divider > 2 ? 35 : 3;
    EXPECT_EQ(runs[changed].second, expected) << "divider " << divider;
    seen.insert(expected);
    for (size_t r = changed + 1; r + 1 < runs.size(); r++) EXPECT_EQ(runs[r].second, 3u) << "run " << r;
  }
  // Both cases: a divider past the new AUDF, and one not past it.
  EXPECT_EQ(seen, (std::set<size_t>{3, 35}));
}

}  // namespace
