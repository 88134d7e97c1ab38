// The loop watch ("-loops") and the fade ("-fade"): where the player finds a
// program's loop, where it ends the run and how it fades, and what it
// refuses, on programs whose loops are known from their sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "player_test.h"

namespace {

using testing_process::ReadFile;
using testing_process::Result;

const std::string Roms = QUAVOX_ROM_DIR;
constexpr int64_t FrameCycles = 262 * 76;  // an NTSC frame

// The raw recording's samples.
std::vector<int16_t> Samples(const std::string& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The frames due before elapsed cycle `end` at 19 cycles a sample (62,880 Hz).
int64_t FramesBefore(int64_t end) { return (end - 1) / 19 + 1; }

// The "Loop:" line of a run's output, or "" where there is none.
std::string LoopLine(const std::string& output) {
  const size_t at = output.find("Loop:");
  if (at == std::string::npos) return "";
  return output.substr(at, output.find('\n', at) - at);
}

class LoopsTest : public PlayerTest {
 protected:
  LoopsTest() : PlayerTest("loops") {}
  Result Render(const std::string& rom, std::vector<std::string> more) {
    std::vector<std::string> args = {"-r", Roms + "/" + rom + ".bin", "-o", "out.raw", "-fast"};
    args.insert(args.end(), more.begin(), more.end());
    return Quavox(args);
  }
  std::vector<int16_t> Recording() { return Samples(ReadFile(Path("out.raw"))); }
};

// Each program's loop, its start and its length, as its source has them:
// - the real-console demo: 32 steps of 8 frames, from its second frame, whose
//   registers hold the first frame's writes (its first frame starts after
//   the power-on code, at a place in the line of its own);
// - our song of 960 frames, whose frame counter wraps at 256: the state
//   comes round after 3,840 frames, from the second frame's boundary;
// - on the minimal machine, a square wave of one frame (frames: NTSC's),
//   from the second frame: the first frame's boundary is the power-on state.
//   The minimal machine's run goes one instruction past a frame's first
//   sample before its state is taken, so the start is a few cycles later.
TEST_F(LoopsTest, FindsEachProgramsLoopAndEndsAfterItsLoops) {
  struct Case {
    std::string rom;
    std::vector<std::string> options;
    std::string line;
    int64_t startCycle;     // -1: not known to the cycle from the source
    int64_t lengthCycles;
  };
  const std::vector<Case> cases = {
      {"tia_demo", {"-tia"}, "Loop: from 0.02 s, 4.27 s long (256 frames)", -1, 256 * FrameCycles},
      {"loop_song", {"-tia"}, "Loop: from 0.02 s, 64.00 s long (3840 frames)", FrameCycles + 8, 3840 * FrameCycles},
      {"frame_square", {}, "Loop: from 0.02 s, 0.02 s long (1 frames)", -1, FrameCycles},
  };
  for (const Case& c : cases) {
    for (int loops : {1, 2}) {
      std::vector<std::string> options = c.options;
      options.insert(options.end(), {"-loops", std::to_string(loops)});
      const Result r = Render(c.rom, options);
      ASSERT_EQ(r.exitCode, 0) << c.rom << "\n" << r.output;
      EXPECT_EQ(LoopLine(r.output), c.line) << c.rom;
      const std::vector<int16_t> samples = Recording();
      if (c.startCycle >= 0) {
        EXPECT_EQ(int64_t(samples.size()), FramesBefore(c.startCycle + loops * c.lengthCycles)) << c.rom;
      } else {
        // The start lies within the first frame or two.
        EXPECT_GE(int64_t(samples.size()), FramesBefore(loops * c.lengthCycles)) << c.rom;
        EXPECT_LE(int64_t(samples.size()), FramesBefore((loops * c.lengthCycles) + 2 * FrameCycles)) << c.rom;
      }
    }
  }
}

// "-time" with "-loops" is an upper bound: the run ends there when the loops
// would end later, and without a loop found by then it says so and ends
// with exit code 1.
TEST_F(LoopsTest, TimeIsAnUpperBound) {
  Result r = Render("tia_demo", {"-tia", "-loops", "3", "-time", "5"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(LoopLine(r.output), "Loop: from 0.02 s, 4.27 s long (256 frames)");
  EXPECT_EQ(Recording().size(), 5u * 62880);

  r = Render("loop_song", {"-tia", "-loops", "1", "-time", "10"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(LoopLine(r.output), "Loop: none within the run's 10 seconds");
  EXPECT_EQ(Recording().size(), 10u * 62880);
}

// A program that never comes round runs into the search's limit: 30
// minutes, the whole recording, no loop declared, exit code 1.
TEST_F(LoopsTest, NoLoopWithinThirtyMinutes) {
  const Result r = Render("never_loops", {"-tia", "-loops", "1", "-sr", "1000"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(LoopLine(r.output), "Loop: none within 30 minutes of console time");
  EXPECT_EQ(Recording().size(), 1800u * 1000);
}

// The 30 minutes bound the search, not the loops: a loop found in time may
// end the run after them (29 loops of 64 s, at 1,194 cycles a sample).
TEST_F(LoopsTest, LoopsMayRunPastTheSearchsLimit) {
  const Result r = Render("loop_song", {"-tia", "-loops", "29", "-sr", "1000"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(LoopLine(r.output), "Loop: from 0.02 s, 64.00 s long (3840 frames)");
  EXPECT_EQ(int64_t(Recording().size()), (FrameCycles + 8 + 29 * 3840 * FrameCycles - 1) / 1194 + 1);
}

// "-loops 2 -fade 3": the frames of two loops from the loop's start, the
// last 3 seconds ramped down to 0 on the linear scale, the last sample
// silent; before the fade the recording is the one without it.
TEST_F(LoopsTest, FadeEndsTheLoopsInSilence) {
  ASSERT_EQ(Render("loop_song", {"-tia", "-loops", "2"}).exitCode, 0);
  const std::vector<int16_t> plain = Recording();
  const Result r = Render("loop_song", {"-tia", "-loops", "2", "-fade", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::vector<int16_t> faded = Recording();
  const int64_t end = FramesBefore(FrameCycles + 8 + 2 * 3840 * FrameCycles);
  ASSERT_EQ(int64_t(faded.size()), end);
  ASSERT_EQ(plain.size(), faded.size());
  const int64_t fade = 3 * 62880;
  for (int64_t n = 0; n < end; n++) {
    const int64_t gain = n < end - fade ? fade : end - 1 - n;
    ASSERT_EQ(faded[size_t(n)], int16_t(plain[size_t(n)] * gain / fade)) << "frame " << n;
  }
  EXPECT_EQ(faded.back(), 0);
  EXPECT_NE(plain.back(), 0);
}

// A fade with "-time" alone, in stereo: both channels of the last frame
// silent, the fade as long as asked.
TEST_F(LoopsTest, FadeWithTime) {
  ASSERT_EQ(Render("tia_demo", {"-tia", "-s", "-time", "2"}).exitCode, 0);
  const std::vector<int16_t> plain = Recording();
  ASSERT_EQ(Render("tia_demo", {"-tia", "-s", "-time", "2", "-fade", "0.5"}).exitCode, 0);
  const std::vector<int16_t> faded = Recording();
  ASSERT_EQ(faded.size(), 2u * 2 * 62880);
  const int64_t end = 2 * 62880, fade = 62880 / 2;
  for (int64_t n = 0; n < end; n++) {
    const int64_t gain = n < end - fade ? fade : end - 1 - n;
    for (int c = 0; c < 2; c++)
      ASSERT_EQ(faded[size_t(2 * n + c)], int16_t(plain[size_t(2 * n + c)] * gain / fade)) << "frame " << n;
  }
}

// Live, through the clock-paced null device: the run ends by itself after
// the loops, its recording as long as the offline one and the same up to
// the fade, the last frame silent.
TEST_F(LoopsTest, LiveRunEndsAfterTheLoops) {
  const std::vector<std::string> song = {"-r", Roms + "/frame_square.bin", "-o", "out.raw", "-loops", "3", "-fade", "0.02"};
  std::vector<std::string> offline = song;
  offline.push_back("-fast");
  ASSERT_EQ(Quavox(offline).exitCode, 0);
  const std::vector<int16_t> rendered = Recording();
  std::vector<std::string> live = song;
  live.insert(live.end(), {"-dev", "null"});
  const Result r = Quavox(live);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(LoopLine(r.output), "Loop: from 0.02 s, 0.02 s long (1 frames)");
  const std::vector<int16_t> played = Recording();
  const int64_t end = int64_t(rendered.size());
  ASSERT_GE(end, FramesBefore(4 * FrameCycles));
  ASSERT_EQ(int64_t(played.size()), end);
  const int64_t fadeFrom = end - 62880 / 50;
  EXPECT_TRUE(std::equal(played.begin(), played.begin() + fadeFrom, rendered.begin()));
  EXPECT_EQ(played.back(), 0);
}

// Every malformed or misplaced value is refused before anything is written.
TEST_F(LoopsTest, Refusals) {
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-loops", "0"}, "Error: -loops needs a whole number of loops from 1 to 1000, not '0'.."},
      {{"-loops", "1001"}, "Error: -loops needs a whole number of loops from 1 to 1000, not '1001'.."},
      {{"-loops", "2x"}, "Error: -loops needs a whole number of loops from 1 to 1000, not '2x'.."},
      {{"-loops", "-1"}, "Error: -loops needs a whole number of loops from 1 to 1000, not '-1'.."},
      {{"-loops", "2", "-fade", "0"}, "Error: -fade needs a number of seconds above 0 and at most 60, not '0'.."},
      {{"-loops", "2", "-fade", "61"}, "Error: -fade needs a number of seconds above 0 and at most 60, not '61'.."},
      {{"-loops", "2", "-fade", "3s"}, "Error: -fade needs a number of seconds above 0 and at most 60, not '3s'.."},
      {{"-loops", "2", "-fade", ".5."}, "Error: -fade needs a number of seconds above 0 and at most 60, not '.5.'.."},
      {{"-fade", "3"}, "Error: -fast needs -time to know when to stop.."},
      {{"-fade", "3", "-dev", "null"}, "Error: -fade needs a known end: -time or -loops.."},
      {{"-time", "2", "-fade", "2.5"}, "Error: -fade of 2.5 seconds is longer than the run's -time of 2 seconds.."},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-r", Roms + "/tia_demo.bin", "-tia", "-o", "out.raw"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // All but the live case render offline.
    if (std::find(c.options.begin(), c.options.end(), "-dev") == c.options.end()) args.push_back("-fast");
    const Result r = Quavox(args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(Files().count("out.raw"), 0u) << c.message;
  }
}

// The help's two lines, after "-tv".
TEST_F(LoopsTest, HelpLines) {
  const Result r = Quavox({"-h"});
  EXPECT_NE(r.output.find("\t-tv <system>    TV system: ntsc, pal           (auto)\n"
                          "\t-loops <n>      End after the song's n-th loop (OFF)\n"
                          "\t-fade <seconds> Fade out over the last seconds (OFF)\n"),
            std::string::npos)
      << r.output;
}

// The inputs are part of the state: no loop starts from a boundary before
// their last change, even where the program never reads them. press_tones
// loops every 96 frames from its second frame, and reads fire and reset but
// not the joystick's directions: held up from 2 s to 2.5 s, it plays as
// before, and its loop starts at the first boundary after the release.
TEST_F(LoopsTest, NoLoopStartsBeforeTheInputsLastChange) {
  const Result still = Render("press_tones", {"-tia", "-loops", "1"});
  ASSERT_EQ(still.exitCode, 0) << still.output;
  EXPECT_EQ(LoopLine(still.output), "Loop: from 0.02 s, 1.60 s long (96 frames)");
  for (const char* presses : {"up@2+0.5", "fire@1.0+0.5,up@2+0.5"}) {
    const Result pressed = Render("press_tones", {"-tia", "-loops", "1", "-press", presses});
    ASSERT_EQ(pressed.exitCode, 0) << pressed.output;
    const std::string line = LoopLine(pressed.output);
    double from = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "Loop: from %lf s", &from), 1) << presses << ": " << line;
    EXPECT_GE(from, 2.5) << presses << ": " << line;
    EXPECT_LT(from, 2.5 + 1.0 / 60 + 0.01) << presses << ": " << line;
    EXPECT_NE(line.find(", 1.60 s long (96 frames)"), std::string::npos) << presses << ": " << line;
  }
}

}  // namespace
