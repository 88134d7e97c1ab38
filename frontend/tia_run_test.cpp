// The player on the real console ("-tia"): programs of ours timed by the RIOT
// and switching banks, and a real program written by others, each rendered
// offline and checked sample by sample.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "levels.h"
#include "player_test.h"
#include "wav_file.h"

namespace {

namespace fs = std::filesystem;
using testing_process::ReadFile;
using testing_process::Result;

const std::string Roms = QUAVOX_ROM_DIR;
const std::string TestRoms = std::string(QUAVOX_TESTDATA_DIR) + "/roms";
constexpr int64_t CpuCycles = 1194720;  // a second of the console's clock

class TiaRunTest : public PlayerTest {
 protected:
  TiaRunTest() : PlayerTest("tia") {}

  // The sum of both volume registers in every frame of a mono render at the
  // default rate, at full volume, in the linear mix, which gives it back
  // exactly.
  std::vector<int> RenderLevels(const std::string& rom, int seconds, Result* run = nullptr) {
    Result r = Quavox({"-r", rom, "-o", "levels.raw", "-v", "1", "-time", std::to_string(seconds), "-fast", "-tia",
                       "-mix", "linear"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    if (run) *run = r;
    size_t offLevel = 0;
    const std::vector<int> levels = testing_levels::LevelsOf(ReadFile(dir_ + "/levels.raw"), false, &offLevel);
    EXPECT_EQ(offLevel, 0u) << "frames that are no sum of levels";
    EXPECT_EQ(levels.size(), size_t(seconds) * 62880);
    return levels;
  }
};

// The level heard in each frame of a program that writes each line's level
// two cycles into the line, given the level of each line. The run starts at
// cycle 0 of line 0; line L begins at cycle 76 L, exactly when frame 4 L is
// due, and that frame holds the level before the write. So line L's level is
// heard in frames 4 L + 1 .. 4 L + 4, and before line 1 nothing has been
// written (level 0).
template <class LevelOfLine>
std::vector<int> LineLevels(size_t frames, LevelOfLine levelOfLine) {
  std::vector<int> levels(frames, 0);
  for (size_t n = 5; n < frames; n++) levels[n] = levelOfLine((n - 1) / 4);
  return levels;
}

// Where two level sequences first differ, for a readable failure.
std::string FirstDifference(const std::vector<int>& heard, const std::vector<int>& expected) {
  for (size_t n = 0; n < heard.size() && n < expected.size(); n++) {
    if (heard[n] != expected[n]) {
      return "frame " + std::to_string(n) + " (line " + std::to_string((n - 1) / 4) + "): heard " +
             std::to_string(heard[n]) + ", expected " + std::to_string(expected[n]);
    }
  }
  return heard.size() == expected.size() ? "" : "lengths differ";
}

// timer_frame.asm: the vertical blank and the overscan are waited out on the
// timer, so every frame is 262 lines only if the timer holds each count for
// exactly 64 cycles and reaches 0 on the cycle the RIOT does.
TEST_F(TiaRunTest, TheFrameIsTimedByTheRiotTimer) {
  Result run;
  const std::vector<int> heard = RenderLevels(Roms + "/timer_frame.bin", 5, &run);
  EXPECT_EQ(run.output.find("Illegal write"), std::string::npos) << run.output;
  const std::vector<int> expected = LineLevels(heard.size(), [](size_t line) {
    const size_t inFrame = (line - 1) % 262;  // the frame starts on line 1
    if (inFrame < 3) return 3;
    if (inFrame < 40) return 15;
    if (inFrame < 232) return int(232 - inFrame) & 15;
    return 0;
  });
  EXPECT_EQ(FirstDifference(heard, expected), "");
}

// wsync_frame.asm counts its frame of 262 lines by WSYNC alone, each store
// ending on its line's boundary, and turns AUDV0 between 0 and 15 once a
// frame: on the real console the level holds for exactly a frame, 19,912
// cycles or 1,048 samples. The minimal machine keeps its own count, where
// such a store waits out a further line: twice as long.
TEST_F(TiaRunTest, AFrameCountedByStoresEndingOnBoundariesIsItsLines) {
  for (const bool tia : {true, false}) {
    std::vector<std::string> args = {"-r", Roms + "/wsync_frame.bin", "-o", "frame.raw", "-v", "1", "-time", "3", "-fast",
                                     "-mix", "linear"};
    if (tia) args.push_back("-tia");
    const Result run = Quavox(args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<int> heard = testing_levels::LevelsOf(ReadFile(dir_ + "/frame.raw"), false);
    ASSERT_EQ(heard.size(), 3u * 62880);
    // Where the level changes, after the first write to AUDV0.
    std::vector<size_t> changes;
    for (size_t n = 1; n < heard.size(); n++) {
      if (heard[n] != heard[n - 1]) changes.push_back(n);
    }
    const size_t frame = tia ? 1048 : 2096;
    ASSERT_GE(changes.size(), 3u * 62880 / frame - 1) << (tia ? "-tia" : "minimal");
    for (size_t k = 1; k < changes.size(); k++) {
      EXPECT_EQ(changes[k] - changes[k - 1], frame) << (tia ? "-tia" : "minimal") << ", change " << k;
      EXPECT_EQ(heard[changes[k]], heard[changes[k] - 1] ^ 15) << (tia ? "-tia" : "minimal") << ", change " << k;
    }
  }
}

// dac_lines.asm writes both volume registers 5 and 8 cycles into each line,
// after the line's first frame and before its second, so the TIA's channels
// (AUDC 0: the level is AUDV from the write on) are heard in the same frames
// as the minimal machine's DAC, in either mix when both machines play the
// same one.
TEST_F(TiaRunTest, ADacProgramSoundsTheSameOnBothMachines) {
  for (const char* mix : {"linear", "console"}) {
    for (const char* channels : {"mono", "stereo"}) {
      const std::string what = std::string(mix) + ", " + channels;
      std::vector<std::string> args = {"-r", Roms + "/dac_lines.bin", "-wav", "-time", "3", "-fast", "-mix", mix};
      if (std::string(channels) == "stereo") args.push_back("-s");
      std::vector<std::string> minimal = args, real = args;
      minimal.insert(minimal.end(), {"-o", "minimal.wav"});
      real.insert(real.end(), {"-o", "real.wav", "-tia"});
      EXPECT_EQ(Quavox(minimal).exitCode, 0);
      EXPECT_EQ(Quavox(real).exitCode, 0);
      const std::string heard = ReadFile(dir_ + "/real.wav");
      EXPECT_GT(heard.size(), 3u * 62880 * 2) << what;
      EXPECT_TRUE(heard == ReadFile(dir_ + "/minimal.wav")) << what;
    }
  }
}

// dac_between_ticks.asm writes AUDV0 every 7, 11 or 13 cycles: sixteen
// levels a pass of 168 cycles, each write ending at its cycle of the pass,
// counted from the program's instructions (the first pass starts at cycle
// 0, the reset). A volume write is heard from its own cycle on, so sample n,
// whose first cycle is T(n), holds the level of the last write that ended at
// or before T(n), and 0 before the first. T(n) is n x 19 cycles at the
// default rate; at 44,100 Hz with -exact, the first whole cycle at or after
// n x 1,194,720 / 44,100.
TEST_F(TiaRunTest, EveryVolumeWriteIsHeardFromTheCycleItEndsOn) {
  const struct {
    int64_t cycle;
    int level;
  } pass[] = {{10, 9},  {17, 3},  {28, 6},  {41, 0},   {48, 12},  {61, 15},  {72, 14},  {83, 11},
              {90, 8},  {103, 5}, {116, 2}, {123, 1},  {134, 4},  {141, 7},  {152, 10}, {165, 13}};
  const int64_t passCycles = 168;
  // The last write at or before cycle t: its cycle (-1 if none) and level.
  auto lastWrite = [&](int64_t t) -> std::pair<int64_t, int> {
    const int64_t start = t / passCycles * passCycles;
    for (size_t w = std::size(pass); w-- > 0;) {
      if (start + pass[w].cycle <= t) return {start + pass[w].cycle, pass[w].level};
    }
    if (start == 0) return {-1, 0};
    return {start - passCycles + pass[std::size(pass) - 1].cycle, pass[std::size(pass) - 1].level};
  };
  const struct {
    int64_t rate;
    bool exact;
  } rates[] = {{62880, false}, {44100, true}};
  for (const auto& r : rates) {
    const std::string what = std::to_string(r.rate) + (r.exact ? " Hz, -exact" : " Hz");
    std::vector<std::string> args = {"-r", Roms + "/dac_between_ticks.bin", "-o", "dac.raw", "-v", "1", "-time", "1",
                                     "-fast", "-tia", "-mix", "linear", "-sr", std::to_string(r.rate)};
    if (r.exact) args.push_back("-exact");
    const Result run = Quavox(args);
    ASSERT_EQ(run.exitCode, 0) << what << run.output;
    size_t offLevel = 0;
    const std::vector<int> heard = testing_levels::LevelsOf(ReadFile(dir_ + "/dac.raw"), false, &offLevel);
    ASSERT_EQ(heard.size(), size_t(r.rate)) << what;
    EXPECT_EQ(offLevel, 0u) << what;
    auto sampleCycle = [&](int64_t n) {
      return r.exact ? (n * CpuCycles + r.rate - 1) / r.rate : n * (CpuCycles / r.rate);
    };
    // The writes that end on a sample's first cycle, and those inside one:
    // the run must have met both many times.
    size_t onFirstCycle = 0, inside = 0, wrong = 0;
    std::string firstWrong;
    for (int64_t n = 0; n < int64_t(heard.size()); n++) {
      const int64_t t = sampleCycle(n);
      const auto [cycle, level] = lastWrite(t);
      onFirstCycle += cycle == t;
      inside += n > 0 && cycle > sampleCycle(n - 1) && cycle < t;
      if (heard[n] != level && wrong++ == 0) {
        firstWrong = "sample " + std::to_string(n) + " (cycle " + std::to_string(t) + "): heard " +
                     std::to_string(heard[n]) + ", expected " + std::to_string(level);
      }
    }
    EXPECT_EQ(wrong, 0u) << what << ": " << firstWrong;
    EXPECT_GT(onFirstCycle, 1000u) << what;
    EXPECT_GT(inside, 1000u) << what;
  }
}

// bank_switch.inc as each scheme: the banks take turns, eight lines each, in
// order from the power-on bank, switched by reads and by writes of their hot
// spots at four mirrors.
TEST_F(TiaRunTest, EveryBankPlaysItsOwnLevelsInTurn) {
  const struct {
    const char* rom;
    size_t banks, powerOnBank;
  } cases[] = {{"bank_switch_f8", 2, 1}, {"bank_switch_f6", 4, 0}, {"bank_switch_f4", 8, 0}};
  for (const auto& c : cases) {
    Result run;
    const std::vector<int> heard = RenderLevels(Roms + "/" + c.rom + ".bin", 2, &run);
    EXPECT_EQ(run.output.find("Illegal write"), std::string::npos) << c.rom << run.output;
    const std::vector<int> expected = LineLevels(heard.size(), [&](size_t line) {
      const size_t bank = (c.powerOnBank + (line - 1) / 8) % c.banks;
      return int((line - 1) % 8 < 3 ? bank + 1 : bank + 8);
    });
    EXPECT_EQ(FirstDifference(heard, expected), "") << c.rom;
  }
}

// The shared wavetable program mixes four voices into AUDV0 (voices 0 and 1)
// and AUDV1 (voices 2 and 3), one mixed sample after another, for one frame
// of the song at a time: a frame starts on a WSYNC with TIM64T = 251 and
// ends when INTIM falls below 3. Before each frame it takes one step of its
// song: the first steps start voice 0, wait 20 frames, start voice 1, wait 20
// frames, start voice 2, so voice 2 (the right channel's first sound) comes
// 44 frames after voice 0 (the left channel's). On the real console that is
// 44 frames of 251 timer intervals of 64 cycles, give or take the few cycles
// a frame takes beyond the timer; without a timer it would be a few samples.
TEST_F(TiaRunTest, TheWavetableProgramKeepsTheTimersTempo) {
  if (!fs::exists(TestRoms + "/wavetable.bin")) GTEST_SKIP() << "the shared test ROMs are not at " << TestRoms;
  Result run = Quavox({"-r", TestRoms + "/wavetable.bin", "-o", "wavetable.raw", "-s", "-time", "3", "-fast", "-tia"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output.find("Illegal write"), std::string::npos) << run.output;
  const std::string raw = ReadFile(dir_ + "/wavetable.raw");
  ASSERT_EQ(raw.size(), 3u * 62880 * 4);
  // In stereo a silent channel (level 0) is Amplitude x -8, the lowest sample.
  auto sample = [&](size_t frame, int channel) {
    const size_t at = frame * 4 + channel * 2;
    return int16_t(uint8_t(raw[at]) | uint8_t(raw[at + 1]) << 8);
  };
  const int16_t silent = sample(0, 0);
  ASSERT_EQ(sample(0, 1), silent);
  auto firstSound = [&](int channel) {
    size_t frame = 0;
    while (frame < raw.size() / 4 && sample(frame, channel) == silent) frame++;
    return frame;
  };
  const size_t left = firstSound(0), right = firstSound(1);
  ASSERT_LT(right, raw.size() / 4);
  const double frames = double(right - left);
  const double byTheTimer = 44.0 * 251 * 64 / 19;  // 19 cycles a sample
  EXPECT_NEAR(frames / byTheTimer, 1.0, 0.01) << "voice 2 starts " << frames << " samples after voice 0";
}

// The shared chiptune plays its song for 81.2 s, then restarts it through a
// stack that reaches RAM $80..$FF through the stack page's mirror. The
// minimal machine keeps the stack page apart, and stays silent from there on;
// the real console plays the song again.
TEST_F(TiaRunTest, TheChiptuneRestartsItsSongThroughTheStackPagesMirror) {
  if (!fs::exists(TestRoms + "/tiatune-0.1.bin")) GTEST_SKIP() << "the shared test ROMs are not at " << TestRoms;
  auto changesFrom85To90Seconds = [&](bool realConsole) {
    std::vector<std::string> args = {"-r", TestRoms + "/tiatune-0.1.bin", "-o", "tune.raw", "-time", "90", "-fast"};
    if (realConsole) args.push_back("-tia");
    Result run = Quavox(args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.find("Illegal write"), std::string::npos) << run.output;
    const std::string raw = ReadFile(dir_ + "/tune.raw");
    EXPECT_EQ(raw.size(), 90u * 62880 * 2);
    size_t changes = 0;
    for (size_t at = 85 * 62880 * 2 + 2; at + 1 < raw.size(); at += 2) changes += raw.compare(at, 2, raw, at - 2, 2) != 0;
    return changes;
  };
  EXPECT_EQ(changesFrom85To90Seconds(false), 0u);
  EXPECT_GT(changesFrom85To90Seconds(true), 1000u);
}

// clean_start.asm opens as cartridges commonly do, with LXA #0, and pads
// its lines with NOP zp: undocumented opcodes both, which the real console
// runs. Its tone, AUDC0 = 4 and AUDF0 = 15, is a square wave 16 audio ticks
// high and 16 low, two ticks a line: 64 frames a period at the default rate.
TEST_F(TiaRunTest, ACleanStartThatSleepsWithNopsPlaysItsTone) {
  Result run = Quavox({"-r", Roms + "/clean_start.bin", "-o", "tone.wav", "-wav", "-v", "1", "-time", "2", "-fast",
                       "-tia"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output.find("Boom!"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Illegal write"), std::string::npos) << run.output;
  const std::optional<testing_wav::WavFile> wav = testing_wav::ReadWavFile(dir_ + "/tone.wav");
  ASSERT_TRUE(wav);
  ASSERT_EQ(wav->channels, 1);
  ASSERT_EQ(wav->samples.size(), 2u * 62880);
  // Levels 0 and 15 of a mono render at full volume, in the console's mix
  // (the real console's own), and nothing else.
  const int16_t low = int16_t(testing_levels::ConsoleSample(testing_levels::MonoAmplitude, false, 0)),
                high = int16_t(testing_levels::ConsoleSample(testing_levels::MonoAmplitude, false, 15));
  std::vector<size_t> rises;
  for (size_t n = 1; n < wav->samples.size(); n++) {
    const int16_t sample = wav->samples[n];
    ASSERT_TRUE(sample == low || sample == high) << "frame " << n << ": " << sample;
    if (wav->samples[n - 1] == low && sample == high) rises.push_back(n);
  }
  // The first rise is where the volume comes on, at whatever point of its
  // period the generator is; from the next one on, the wave is the tone's.
  ASSERT_GT(rises.size(), 1900u);
  for (size_t k = 2; k < rises.size(); k++) ASSERT_EQ(rises[k] - rises[k - 1], 64u) << "rise " << k;
}

}  // namespace
