// "-press" as a user meets it: the lists read and refused, and a program of
// ours (press_tones.asm) that plays one tone while the joystick's button is
// held and another while reset is, its recording checked at the times the
// lists give, at NTSC's clock and PAL's; the lists refused before anything
// is written. A child process per run.
#include "press.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "player_test.h"
#include "wav_file.h"

namespace {

using testing_process::Result;

const std::string Tones = std::string(QUAVOX_ROM_DIR) + "/press_tones.bin";

// --- The lists ---------------------------------------------------------------

TEST(ReadPresses, ReadsNamesTimesAndHolds) {
  struct Case {
    std::string list;
    std::vector<InputPress> presses;
  };
  using N = InputName;
  const Case cases[] = {
      {"fire@2.5", {{N::Fire, 2.5, 0.1}}},
      {"reset@0.1,fire@2.5+1", {{N::Reset, 0.1, 0.1}, {N::Fire, 2.5, 1.0}}},
      {"up@0,down@1.,left@.5+.25,right@10+0.001",
       {{N::Up, 0, 0.1}, {N::Down, 1, 0.1}, {N::Left, 0.5, 0.25}, {N::Right, 10, 0.001}}},
      {"select@3+2,bw@1,p0a@2,p1a@4", {{N::Select, 3, 2}, {N::Bw, 1, 0.1}, {N::P0a, 2, 0.1}, {N::P1a, 4, 0.1}}},
      {"FIRE@1,Reset@2,P1A@3", {{N::Fire, 1, 0.1}, {N::Reset, 2, 0.1}, {N::P1a, 3, 0.1}}},
      // Given in any order, kept in it; one input pressed again and again.
      {"fire@5,fire@1+0.5,fire@1", {{N::Fire, 5, 0.1}, {N::Fire, 1, 0.5}, {N::Fire, 1, 0.1}}},
      {"fire@0007.250+00.5", {{N::Fire, 7.25, 0.5}}},
  };
  for (const Case& c : cases) {
    std::string wrong = "not cleared";
    const std::vector<InputPress> presses = ReadPresses(c.list, wrong);
    EXPECT_EQ(wrong, "") << c.list;
    ASSERT_EQ(presses.size(), c.presses.size()) << c.list;
    for (size_t i = 0; i < presses.size(); i++) {
      EXPECT_EQ(presses[i].Name, c.presses[i].Name) << c.list << " " << i;
      EXPECT_EQ(presses[i].Seconds, c.presses[i].Seconds) << c.list << " " << i;
      EXPECT_EQ(presses[i].Hold, c.presses[i].Hold) << c.list << " " << i;
    }
  }
}

// Each faulty list is refused whole, with the faulty event named.
TEST(ReadPresses, RefusesWhatIsMalformedNamingTheEvent) {
  struct Case {
    std::string list, wrong;
  };
  const std::string inputs = ".. The inputs are fire, up, down, left, right, reset, select, bw, p0a, p1a";
  const std::string noTime = " is not a number of seconds such as 2.5 (0 or more, plain digits)";
  const std::string noHold = " is not a number of seconds such as 0.5 (plain digits)";
  const Case cases[] = {
      {"", "the list of events is empty: give at least one, such as fire@2.5"},
      {",", "event 1 of ',' is empty: events are separated by one comma"},
      {"fire@1,,reset@2", "event 2 of 'fire@1,,reset@2' is empty: events are separated by one comma"},
      {"fire@1,", "event 2 of 'fire@1,' is empty: events are separated by one comma"},
      {",fire@1", "event 1 of ',fire@1' is empty: events are separated by one comma"},
      {"fire", "the event 'fire' has no '@': an event is NAME@SECONDS or NAME@SECONDS+HOLD"},
      {"fire@1,reset 2", "the event 'reset 2' has no '@': an event is NAME@SECONDS or NAME@SECONDS+HOLD"},
      {"jump@1", "the event 'jump@1' names no input called 'jump'" + inputs},
      {"fire@1, reset@2", "the event ' reset@2' names no input called ' reset'" + inputs},
      {"@1", "the event '@1' names no input" + inputs},
      {"fire\x1b@1", "the event 'fire\\x1B@1' names no input called 'fire\\x1B'" + inputs},
      {"fire@", "the event 'fire@' has no time after '@': ''" + noTime},
      {"fire@-1", "the event 'fire@-1' has no time after '@': '-1'" + noTime},
      {"fire@+1", "the event 'fire@+1' has no time after '@': ''" + noTime},
      {"fire@1e3", "the event 'fire@1e3' has no time after '@': '1e3'" + noTime},
      {"fire@1.5s", "the event 'fire@1.5s' has no time after '@': '1.5s'" + noTime},
      {"fire@ 1", "the event 'fire@ 1' has no time after '@': ' 1'" + noTime},
      {"fire@.", "the event 'fire@.' has no time after '@': '.'" + noTime},
      {"fire@inf", "the event 'fire@inf' has no time after '@': 'inf'" + noTime},
      {"fire@nan", "the event 'fire@nan' has no time after '@': 'nan'" + noTime},
      {"fire@0x10", "the event 'fire@0x10' has no time after '@': '0x10'" + noTime},
      {"fire@1@2", "the event 'fire@1@2' has no time after '@': '1@2'" + noTime},
      {"fire@" + std::string(400, '9'), "the event 'fire@" + std::string(400, '9') + "' has no time after '@': '" +
                                            std::string(400, '9') + "'" + noTime},
      {"fire@1+", "the event 'fire@1+' has no hold after '+': ''" + noHold},
      {"fire@1+x", "the event 'fire@1+x' has no hold after '+': 'x'" + noHold},
      {"fire@1+-0.5", "the event 'fire@1+-0.5' has no hold after '+': '-0.5'" + noHold},
      {"fire@1+0.5+1", "the event 'fire@1+0.5+1' has no hold after '+': '0.5+1'" + noHold},
      {"fire@1+0", "the event 'fire@1+0' holds its input for no time: a hold is more than 0 seconds"},
      {"up@1+0.000", "the event 'up@1+0.000' holds its input for no time: a hold is more than 0 seconds"},
      {"bw@1+0.5",
       "the event 'bw@1+0.5' holds bw, a switch that stays where it is put until it is pressed again: it takes no "
       "hold"},
      {"fire@1,P0A@2+1",
       "the event 'P0A@2+1' holds p0a, a switch that stays where it is put until it is pressed again: it takes no "
       "hold"},
  };
  for (const Case& c : cases) {
    std::string wrong;
    const std::vector<InputPress> presses = ReadPresses(c.list, wrong);
    EXPECT_EQ(wrong, c.wrong) << c.list;
    EXPECT_TRUE(presses.empty()) << c.list;
  }
}

TEST(ReadPresses, LatePressesAreThoseAtOrPastTheEnd) {
  struct Case {
    std::string list;
    int32_t end;
    std::string wrong;
  };
  const Case cases[] = {
      {"fire@2.999+5", 3, ""},  // a hold past the end is cut short by it
      {"fire@3", 3, "the event 'fire@3' starts at or past the run's end, 3 s in (-time)"},
      {"reset@0,bw@1,fire@3.5+0.1,up@9", 3,
       "the event 'fire@3.5+0.1' starts at or past the run's end, 3 s in (-time)"},
      {"fire@1000000", 0, ""},  // no end known
  };
  for (const Case& c : cases) {
    std::string wrong;
    const std::vector<InputPress> presses = ReadPresses(c.list, wrong);
    ASSERT_EQ(wrong, "") << c.list;
    EXPECT_EQ(LatePress(c.list, presses, c.end), c.wrong) << c.list;
  }
}

// --- The player ---------------------------------------------------------------

class PressTest : public PlayerTest {
 protected:
  PressTest() : PlayerTest("press") {}
};

// The linear mix's stereo samples, Amplitude x (level - 8), at the default
// volume's Amplitude, 2047.
int LevelOf(int16_t sample) { return int(std::lround(sample / 2047.0)) + 8; }

struct Change {
  size_t at;
  int level;
};

std::vector<Change> LevelChanges(const std::vector<int16_t>& channel) {
  std::vector<Change> changes;
  for (size_t n = 1; n < channel.size(); n++) {
    if (channel[n] != channel[n - 1]) changes.push_back({n, LevelOf(channel[n])});
  }
  return changes;
}

// The rises of channel 0's tone in frames [from, to), and how often they come.
std::vector<size_t> Rises(const std::vector<int16_t>& channel, size_t from, size_t to) {
  std::vector<size_t> at;
  for (size_t n = std::max<size_t>(from, 1); n < to && n < channel.size(); n++) {
    if (channel[n] > channel[n - 1]) at.push_back(n);
  }
  return at;
}

// The button and reset play their tones from the press to the release, and
// the right channel's DAC says which within 3 samples (57 cycles) of the
// time: the loop looks at the inputs every 24 cycles, and its
// longest way from a read to the write of AUDV1 takes about 30. Seconds are the TV
// system's: the same list lands elsewhere in a PAL recording. Inputs the
// program does not read change nothing, and holds of one input that overlap
// hold it through.
TEST_F(PressTest, ToneWhileHeldAtTheGivenTimes) {
  struct Window {
    double from, to;  // seconds
    int level;        // channel 1's: 15 fire, 8 reset
  };
  struct Case {
    std::string list;
    std::vector<std::string> options;
    double clock;
    int rate;
    std::vector<Window> windows;  // in time order, none touching another
  };
  constexpr double Ntsc = 76.0 * 262 * 60, Pal = 76.0 * 312 * 50;
  const Case cases[] = {
      {"fire@0.5+0.5,reset@1.5+0.5,fire@2.2", {}, Ntsc, 62880, {{0.5, 1.0, 15}, {1.5, 2.0, 8}, {2.2, 2.3, 15}}},
      {"fire@0.5+0.5,reset@1.5+0.5,fire@2.2", {"-tv", "pal"}, Pal, 62400,
       {{0.5, 1.0, 15}, {1.5, 2.0, 8}, {2.2, 2.3, 15}}},
      // The button wins over reset where both are held.
      {"RESET@0.25+1.5,Fire@0.75+0.5", {"-tv", "pal"}, Pal, 62400, {{0.25, 0.75, 8}, {0.75, 1.25, 15}, {1.25, 1.75, 8}}},
      {"fire@0.5+1,bw@0.7,select@0.8+0.1,up@0.9,right@0.1+2,p1a@1.2,fire@1+1.75", {}, Ntsc, 62880,
       {{0.5, 2.75, 15}}},
      // A hold past the run's end holds to the end.
      {"reset@2.5+7", {}, Ntsc, 62880, {{2.5, 3.0, 8}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-r", Tones, "-o", "press.wav", "-wav", "-s", "-tia", "-mix", "linear",
                                     "-fast", "-time", "3", "-press", c.list};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const std::string what = c.list + (c.options.empty() ? "" : " " + c.options.back());
    const Result r = Quavox(args);
    ASSERT_EQ(r.exitCode, 0) << what << "\n" << r.output;
    const std::optional<testing_wav::WavFile> wav = testing_wav::ReadWavFile(Path("press.wav"));
    ASSERT_TRUE(wav) << what;
    ASSERT_EQ(wav->samples.size(), size_t(2 * 3 * c.rate)) << what;
    const std::vector<int16_t> tone = wav->Channel(0), which = wav->Channel(1);
    auto frame = [&](double seconds) { return size_t(std::lround(seconds * c.rate)); };

    // The DAC: its level at every press and release, and nowhere else.
    std::vector<Change> expected;
    for (size_t w = 0; w < c.windows.size(); w++) {
      const Window& window = c.windows[w];
      expected.push_back({frame(window.from), window.level});
      const bool next = w + 1 < c.windows.size() && c.windows[w + 1].from == window.to;
      if (window.to < 3.0 && !next) expected.push_back({frame(window.to), 0});
    }
    const std::vector<Change> changes = LevelChanges(which);
    ASSERT_EQ(changes.size(), expected.size()) << what;
    for (size_t i = 0; i < changes.size(); i++) {
      EXPECT_GE(changes[i].at, expected[i].at) << what << " change " << i;
      EXPECT_LE(changes[i].at, expected[i].at + 3) << what << " change " << i;
      EXPECT_EQ(changes[i].level, expected[i].level) << what << " change " << i;
    }

    // The tone: its pitch inside each window (the first and last 5 ms
    // passed over), and silence between them.
    size_t silentFrom = 0;
    for (const Window& window : c.windows) {
      const size_t margin = size_t(c.rate / 200);
      EXPECT_TRUE(Rises(tone, silentFrom + 1, frame(window.from)).empty()) << what << " before " << window.from;
      const std::vector<size_t> rises = Rises(tone, frame(window.from) + margin, frame(window.to) - margin);
      ASSERT_GE(rises.size(), 2u) << what << " at " << window.from;
      const double hz = double(c.rate) * double(rises.size() - 1) / double(rises.back() - rises.front());
      const double period = window.level == 15 ? 760 : 1520;
      EXPECT_NEAR(hz, c.clock / period, c.clock / period * 2e-3) << what << " at " << window.from;
      silentFrom = frame(window.to) + margin;
    }
    EXPECT_TRUE(Rises(tone, silentFrom, tone.size()).empty()) << what << " after the last window";
  }
}

// A run with presses is as deterministic as one without: the same list
// gives the same recording, byte for byte; presses of inputs the program
// never reads leave it as it is without them; and one it reads changes it.
TEST_F(PressTest, SameListSameRecording) {
  auto record = [&](const std::vector<std::string>& press) {
    std::vector<std::string> args = {"-r", Tones, "-o", "press.raw", "-tia", "-fast", "-time", "2"};
    args.insert(args.end(), press.begin(), press.end());
    const Result r = Quavox(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return testing_process::ReadFile(Path("press.raw"));
  };
  const std::string none = record({});
  ASSERT_EQ(none.size(), size_t(2 * 2 * 62880));
  EXPECT_EQ(record({"-press", "up@0.5+1,bw@0.2,select@1,p0a@0,left@0+1.9,p1a@1.5"}), none);
  const std::string fire = record({"-press", "fire@0.5,reset@1+0.5"});
  EXPECT_NE(fire, none);
  EXPECT_EQ(record({"-press", "fire@0.5,reset@1+0.5"}), fire);
  EXPECT_EQ(record({"-press", "reset@1+0.5,FIRE@0.5+0.1"}), fire);
}

// Every refusal comes before the recording is made, and names what is
// wrong; the same program and list run where they are right.
TEST_F(PressTest, RefusedBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string inputs = ".. The inputs are fire, up, down, left, right, reset, select, bw, p0a, p1a";
  const Case cases[] = {
      {{"-fast", "-time", "3", "-press", "fire@1"},
       "Error: -press needs -tia: the minimal machine has no joystick and no console switches..\n"},
      {{"-tia", "-fast", "-time", "3", "-press", ""},
       "Error: -press: the list of events is empty: give at least one, such as fire@2.5..\n"},
      {{"-tia", "-fast", "-time", "3", "-press", "fire@1,,reset@2"},
       "Error: -press: event 2 of 'fire@1,,reset@2' is empty: events are separated by one comma..\n"},
      {{"-tia", "-fast", "-time", "3", "-press", "fire@1,kick@2"},
       "Error: -press: the event 'kick@2' names no input called 'kick'" + inputs + "..\n"},
      {{"-tia", "-fast", "-time", "3", "-press", "fire@two"},
       "Error: -press: the event 'fire@two' has no time after '@': 'two' is not a number of seconds such as 2.5 "
       "(0 or more, plain digits)..\n"},
      {{"-tia", "-fast", "-time", "3", "-press", "fire@1+0"},
       "Error: -press: the event 'fire@1+0' holds its input for no time: a hold is more than 0 seconds..\n"},
      {{"-tia", "-fast", "-time", "3", "-press", "fire@1,reset@3"},
       "Error: -press: the event 'reset@3' starts at or past the run's end, 3 s in (-time)..\n"},
      {{"-tia", "-fast", "-time", "3", "-press", "fire@10", "-tv", "pal"},
       "Error: -press: the event 'fire@10' starts at or past the run's end, 3 s in (-time)..\n"},
      // The last list given counts.
      {{"-tia", "-fast", "-time", "3", "-press", "fire@1", "-press", "fire@4"},
       "Error: -press: the event 'fire@4' starts at or past the run's end, 3 s in (-time)..\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-r", Tones, "-o", "press.raw"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Quavox(args);
    EXPECT_EQ(r.exitCode, 1) << c.message;
    EXPECT_EQ(r.output, c.message);
    EXPECT_TRUE(Files().empty()) << c.message;
  }
  const Result r = Quavox({"-r", Tones, "-o", "press.raw", "-tia", "-fast", "-time", "3", "-press", "fire@1", "-press",
                           "fire@2.9"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(Files(), std::set<std::string>{"press.raw"});
}

}  // namespace
