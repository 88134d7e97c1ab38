// The TV system under "-tia" as a user meets it: a PAL program and its NTSC
// twin (tv_frames.inc), told apart by their frames or forced with "-tv",
// their tone's pitch and their frame rate measured from the recordings; the
// header's line; the refusals; and the stretch that tells the system leaving
// nothing behind, however the program behaves in it. A child process per
// run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "player_test.h"
#include "wav_file.h"

namespace {

using testing_process::ReadFile;
using testing_process::Result;

const std::string Roms = QUAVOX_ROM_DIR;
const std::string Pal = Roms + "/tv_pal.bin";
const std::string Ntsc = Roms + "/tv_ntsc.bin";

// The two clocks, and the program's own counts: a tone period of 760 cycles
// and frames of 312 or 262 lines of 76 cycles.
constexpr double PalClock = 76.0 * 312 * 50;
constexpr double NtscClock = 76.0 * 262 * 60;
constexpr double TonePeriod = 760;
constexpr double PalFrame = 76.0 * 312;
constexpr double NtscFrame = 76.0 * 262;

const char Boom[] = "Boom! - QUAVOX didn't go wrong, but your 6502 code did.. ROFL ;)\n";

class TvRunTest : public PlayerTest {
 protected:
  TvRunTest() : PlayerTest("tv") {}
};

// Where a channel's value changes, from frame `from` on: its rises only, or
// every change.
std::vector<size_t> Changes(const std::vector<int16_t>& channel, bool risesOnly, size_t from = 1) {
  std::vector<size_t> at;
  for (size_t n = std::max<size_t>(from, 1); n < channel.size(); n++) {
    if (risesOnly ? channel[n] > channel[n - 1] : channel[n] != channel[n - 1]) at.push_back(n);
  }
  return at;
}

// How often a thing recurs a second of sound, from where it recurred: the
// average spacing over the whole recording, so that the ticks' uneven
// places in their lines do not count.
double PerSecond(const std::vector<size_t>& at, int sampleRate) {
  if (at.size() < 2) return 0;
  return double(sampleRate) * double(at.size() - 1) / double(at.back() - at.front());
}

std::string TvLineAfterScheme(const std::string& line) { return "Scheme:\t\t4K\nTV:\t\t" + line + "\nBufferSize:"; }

// Each twin keeps its pitch and its frame rate where the system is its own,
// told from its frames or forced, at the system's own rate and at 44,100 Hz
// with -exact; forced into the other system it plays at the other clock.
// -time counts the system's seconds: the recording holds as many frames of
// the program as that system shows in them.
TEST_F(TvRunTest, EachSystemPlaysAtItsOwnClock) {
  struct Case {
    const std::string& rom;
    std::vector<std::string> options;
    std::string tvLine;
    int rate;
    double clock;
    double frameCycles;
  };
  const std::vector<std::string> exact = {"-sr", "44100", "-exact"};
  const Case cases[] = {
      {Pal, {}, "PAL", 62400, PalClock, PalFrame},
      {Pal, {"-tv", "auto"}, "PAL", 62400, PalClock, PalFrame},
      {Pal, {"-tv", "pal"}, "PAL (forced)", 62400, PalClock, PalFrame},
      {Pal, {"-TV", "Ntsc"}, "NTSC (forced)", 62880, NtscClock, PalFrame},
      {Pal, {"-tv", "nope", "-tv", "auto"}, "PAL", 62400, PalClock, PalFrame},
      {Ntsc, {}, "NTSC", 62880, NtscClock, NtscFrame},
      {Ntsc, {"-tv", "ntsc"}, "NTSC (forced)", 62880, NtscClock, NtscFrame},
      {Ntsc, {"-tv", "PAL"}, "PAL (forced)", 62400, PalClock, NtscFrame},
      {Pal, {"-sr", "44100", "-exact"}, "PAL", 44100, PalClock, PalFrame},
      {Pal, {"-sr", "44100", "-exact", "-tv", "ntsc"}, "NTSC (forced)", 44100, NtscClock, PalFrame},
      {Ntsc, {"-sr", "44100", "-exact"}, "NTSC", 44100, NtscClock, NtscFrame},
      {Ntsc, {"-sr", "44100", "-exact", "-tv", "pal"}, "PAL (forced)", 44100, PalClock, NtscFrame},
      // A rate asked for is kept under PAL, its own default or not.
      {Pal, {"-sr", "62880", "-exact"}, "PAL", 62880, PalClock, PalFrame},
  };
  const int seconds = 3;
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-r", c.rom, "-o", "tv.wav", "-wav", "-s", "-tia", "-fast", "-time",
                                     std::to_string(seconds)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string what = c.rom.substr(Roms.size() + 1);
    for (const std::string& option : c.options) what += " " + option;

    Result r = Quavox(args);
    ASSERT_EQ(r.exitCode, 0) << what << "\n" << r.output;
    EXPECT_NE(r.output.find(TvLineAfterScheme(c.tvLine)), std::string::npos) << what << "\n" << r.output;
    const std::optional<testing_wav::WavFile> wav = testing_wav::ReadWavFile(Path("tv.wav"));
    ASSERT_TRUE(wav) << what;
    ASSERT_EQ(wav->sampleRate, c.rate) << what;
    ASSERT_EQ(wav->samples.size(), size_t(2 * seconds * c.rate)) << what;

    // The first tenth of a second is passed over: the tone starts with the
    // program, and the first frame with its set-up.
    const size_t settled = size_t(c.rate / 10);
    const std::vector<size_t> tone = Changes(wav->Channel(0), true, settled);
    const std::vector<size_t> frames = Changes(wav->Channel(1), false, settled);
    const double toneHz = c.clock / TonePeriod, frameHz = c.clock / c.frameCycles;
    // The two clocks are 0.77 % apart; the measure is good to a hundredth of that.
    EXPECT_NEAR(PerSecond(tone, c.rate), toneHz, toneHz * 1e-4) << what;
    EXPECT_NEAR(PerSecond(frames, c.rate), frameHz, frameHz * 1e-4) << what;
    EXPECT_NEAR(double(Changes(wav->Channel(1), false).size()), seconds * frameHz, 1.0) << what;
  }
}

// The stretch that tells the system is run and forgotten: the run after it
// is the forced system's, byte for byte. The program's RAM is part of what
// must start again from power-on: it never sets the level it turns at each
// frame.
TEST_F(TvRunTest, TellingTheSystemLeavesNothingBehind) {
  for (const auto& [rom, system] : {std::pair{Pal, "pal"}, std::pair{Ntsc, "ntsc"}}) {
    ASSERT_EQ(Quavox({"-r", rom, "-o", "auto.wav", "-wav", "-s", "-tia", "-fast", "-time", "2"}).exitCode, 0);
    ASSERT_EQ(Quavox({"-r", rom, "-o", "forced.wav", "-wav", "-s", "-tia", "-fast", "-time", "2", "-tv", system})
                  .exitCode,
              0);
    const std::string heard = ReadFile(Path("auto.wav"));
    EXPECT_GT(heard.size(), 44u);
    EXPECT_EQ(heard, ReadFile(Path("forced.wav"))) << system;
  }
}

// A program that writes to ROM in the stretch is still told apart, and its
// write is reported once, by the run itself; one that halts the chip in the
// stretch is NTSC, and halts in the run as it would have without it. Each
// run then plays its frames from power-on: the right channel turns at every
// frame's start, 60 and 5 times, at the clock of the system told.
TEST_F(TvRunTest, TheStretchPrintsNothingAndEndsNothing) {
  struct Case {
    std::string rom;
    std::string tvLine;
    int frames;
    double clock;
  };
  const Case cases[] = {
      {"tv_pal_refusing", "PAL", 60, PalClock},
      {"tv_pal_halting", "NTSC", 5, NtscClock},
  };
  for (const Case& c : cases) {
    const std::string rom = Roms + "/" + c.rom + ".bin";
    Result r = Quavox({"-r", rom, "-o", "dies.wav", "-wav", "-s", "-tia", "-fast", "-time", "3"});
    EXPECT_EQ(r.exitCode, 1) << c.rom;
    const int rate = c.tvLine == "PAL" ? 62400 : 62880;
    EXPECT_EQ(r.output, "Loaded '" + rom + "'\nSize:\t\t$1000\nAddress:\t$F000\nScheme:\t\t4K\nTV:\t\t" + c.tvLine +
                            "\nBufferSize:\t262144 samples\n Timed run: 3 seconds\nIllegal write @ 0xF000\n" + Boom)
        << c.rom;
    EXPECT_EQ(r.errors.find("quavox: opcode $02 at $F0"), 0u) << r.errors;
    EXPECT_EQ(r.errors.find("quavox:", 1), std::string::npos) << r.errors;

    const std::optional<testing_wav::WavFile> wav = testing_wav::ReadWavFile(Path("dies.wav"));
    ASSERT_TRUE(wav) << c.rom;
    EXPECT_EQ(wav->sampleRate, rate);
    const std::vector<size_t> starts = Changes(wav->Channel(1), false);
    EXPECT_EQ(starts.size(), size_t(c.frames)) << c.rom;
    // The recording ends at the halt, a frame after the last start.
    const double frame = rate * PalFrame / c.clock;
    EXPECT_NEAR(double(wav->samples.size() / 2), starts.front() + c.frames * frame, 2.0) << c.rom;
  }
}

// A program that never writes VSYNC is NTSC, and so is the run without a
// ROM; the minimal machine's header and rate are as they always were.
TEST_F(TvRunTest, WithoutFramesTheSystemIsNtsc) {
  const std::string dac = Roms + "/dac_lines.bin";
  Result r = Quavox({"-r", dac, "-o", "dac.wav", "-wav", "-tia", "-fast", "-time", "1"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.output.find(TvLineAfterScheme("NTSC")), std::string::npos) << r.output;
  std::optional<testing_wav::WavFile> wav = testing_wav::ReadWavFile(Path("dac.wav"));
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->sampleRate, 62880);

  const std::string player = Roms + "/sample_player.bin";
  r = Quavox({"-r", player, "-o", "minimal.wav", "-wav", "-fast", "-time", "1"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "Loaded '" + player +
                          "'\nSize:\t\t$1000\nAddress:\t$F000\nBufferSize:\t131072 samples\n Timed run: 1 seconds\n");
  wav = testing_wav::ReadWavFile(Path("minimal.wav"));
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->sampleRate, 62880);
  // A PAL program on the minimal machine runs at its clock: the minimal
  // machine has no other.
  r = Quavox({"-r", Pal, "-o", "minimal.wav", "-wav", "-fast", "-time", "1"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output.find("TV:"), std::string::npos) << r.output;
}

// -tv needs -tia, whatever it names; a name no system has is refused under
// -tia. Both before any file is made, with exit code 1.
TEST_F(TvRunTest, RefusedTvOptions) {
  const std::string needsTia = "Error: -tv needs -tia: the minimal machine is NTSC..\n";
  const std::string unknown = "' for -tv.. The systems are auto, ntsc, pal..\n";
  const struct {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{"-r", Pal, "-tv", "pal"}, needsTia},
      {{"-r", Pal, "-tv", "auto"}, needsTia},
      {{"-r", Ntsc, "-tv", "NTSC"}, needsTia},
      {{"-tv", "pal"}, needsTia},
      {{"-r", Pal, "-tv", "secam"}, needsTia},
      {{"-r", Pal, "-tia", "-tv", "secam"}, "Error: Unknown TV system 'secam" + unknown},
      {{"-r", Pal, "-tia", "-tv", ""}, "Error: Unknown TV system '" + unknown},
      {{"-r", Pal, "-tia", "-tv", "pal", "-tv", "x\x1B[2J"}, "Error: Unknown TV system 'x\\x1B[2J" + unknown},
      {{"-r", Pal, "-tia", "-tv", "pal60"}, "Error: Unknown TV system 'pal60" + unknown},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "never.wav", "-wav", "-time", "1", "-fast"});
    Result r = Quavox(args);
    EXPECT_EQ(r.exitCode, 1) << c.output;
    EXPECT_EQ(r.output, c.output);
    EXPECT_TRUE(Files().empty()) << c.output;
  }
}

}  // namespace
