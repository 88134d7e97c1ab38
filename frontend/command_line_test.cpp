#include "command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(ParseCommandLine, Defaults) {
  EXPECT_FALSE(ParseCommandLine({"song"}));
  EXPECT_FALSE(Settings.RomPath);
  EXPECT_FALSE(Settings.OutputPath);
  EXPECT_EQ(Settings.SampleRate, 62880);
  EXPECT_EQ(Settings.Volume, 0.5);
  EXPECT_EQ(Settings.LatencyMs, 100);
  EXPECT_FALSE(Settings.Stereo);
  EXPECT_FALSE(Settings.WavOutput);
  EXPECT_FALSE(Settings.TiaSound);
  EXPECT_EQ(Settings.TimedRunSeconds, 0);
  EXPECT_FALSE(Settings.DeviceName);
  EXPECT_FALSE(Settings.FastRender);
  EXPECT_FALSE(Settings.Scheme);
  EXPECT_FALSE(Settings.UnknownScheme);
  EXPECT_FALSE(Settings.Mix);
  EXPECT_FALSE(Settings.UnknownMix);
  EXPECT_EQ(Settings.Channels(), 1);
  EXPECT_EQ(CyclesPerSample, 19);
}

TEST(ParseCommandLine, StartsFromTheDefaultsEachTime) {
  ParseCommandLine({"-s", "-sr", "44100", "-r", "a.bin", "-time", "3"});
  ParseCommandLine({"-wav"});
  EXPECT_FALSE(Settings.Stereo);
  EXPECT_FALSE(Settings.RomPath);
  EXPECT_EQ(Settings.SampleRate, 62880);
  EXPECT_EQ(CyclesPerSample, 19);
  EXPECT_EQ(Settings.TimedRunSeconds, 0);
}

struct IntegerCase {
  Args args;
  int32_t sampleRate, cyclesPerSample, latencyMs, timedRunSeconds;
};

TEST(ParseCommandLine, IntegerOptionsConvertAndClamp) {
  const IntegerCase cases[] = {
      {{"-sr", "44100"}, 44100, 27, 100, 0},
      {{"-sr", "48000"}, 48000, 24, 100, 0},
      {{"-sr", "22050"}, 22050, 54, 100, 0},
      {{"-sr", "500"}, 1000, 1194, 100, 0},
      {{"-sr", "1000"}, 1000, 1194, 100, 0},
      {{"-sr", "192000"}, 192000, 6, 100, 0},
      {{"-sr", "250000"}, 192000, 6, 100, 0},
      {{"-sr", "word"}, 1000, 1194, 100, 0},           // no digits: 0, clamped
      {{"-sr", "  \t+44100"}, 44100, 27, 100, 0},      // leading blanks and a sign
      {{"-sr", "44100Hz"}, 44100, 27, 100, 0},         // text after the digits
      {{"-sr", "4.41e4"}, 1000, 1194, 100, 0},         // integers stop at the point
      {{"-sr", "-44100"}, 1000, 1194, 100, 0},
      {{"-sr", "99999999999"}, 192000, 6, 100, 0},     // saturates, then clamps
      {{"-sr", "8000", "-sr", "22050"}, 22050, 54, 100, 0},
      {{"-sr"}, 62880, 19, 100, 0},                    // as the last argument: no effect
      {{"-SR", "44100"}, 44100, 27, 100, 0},
      {{"-sr44100"}, 62880, 19, 100, 0},               // run on: matches nothing
      {{"-l", "1"}, 62880, 19, 10, 0},
      {{"-l", "10"}, 62880, 19, 10, 0},
      {{"-l", "2000"}, 62880, 19, 2000, 0},
      {{"-l", "9999"}, 62880, 19, 2000, 0},
      {{"-l", "-99999999999"}, 62880, 19, 10, 0},
      {{"-l", "word"}, 62880, 19, 10, 0},
      {{"-time", "0"}, 62880, 19, 100, 1},
      {{"-time", "-3"}, 62880, 19, 100, 1},
      {{"-time", "word"}, 62880, 19, 100, 1},
      {{"-time", "90"}, 62880, 19, 100, 90},
      {{"-time", "99999999999"}, 62880, 19, 100, INT32_MAX},
      {{"-time", "2147483647"}, 62880, 19, 100, INT32_MAX},
      {{"-TIME", "5"}, 62880, 19, 100, 5},
      {{"-time"}, 62880, 19, 100, 0},
  };
  for (const IntegerCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    ParseCommandLine(c.args);
    EXPECT_EQ(Settings.SampleRate, c.sampleRate) << shown;
    EXPECT_EQ(CyclesPerSample, c.cyclesPerSample) << shown;
    EXPECT_EQ(Settings.LatencyMs, c.latencyMs) << shown;
    EXPECT_EQ(Settings.TimedRunSeconds, c.timedRunSeconds) << shown;
  }
}

TEST(ParseCommandLine, ExactPitchKeepsTheRemainderOfTheDivision) {
  const struct { Args args; int32_t cyclesPerSample, remainder; } cases[] = {
      {{"-sr", "44100"}, 27, 0},
      {{"-sr", "44100", "-exact"}, 27, 4020},
      {{"-EXACT", "-sr", "48000"}, 24, 42720},  // before "-sr" as well as after
      {{"-exact"}, 19, 0},                      // 62880 divides the second
      {{"-exact", "-sr", "39824"}, 30, 0},
      {{"-exact", "-sr", "192000"}, 6, 42720},
      {{"-exact", "-sr", "1000"}, 1194, 720},
  };
  for (const auto& c : cases) {
    ParseCommandLine(c.args);
    EXPECT_EQ(CyclesPerSample, c.cyclesPerSample) << c.args.size();
    EXPECT_EQ(CycleRemainder, c.remainder) << c.args.size();
    EXPECT_EQ(int64_t{CyclesPerSample} * Settings.SampleRate + CycleRemainder,
              Settings.ExactPitch ? CpuCyclesPerSecond : int64_t{CyclesPerSample} * Settings.SampleRate);
  }
  ParseCommandLine({"x"});
  EXPECT_FALSE(Settings.ExactPitch);
  EXPECT_EQ(CycleRemainder, 0);
}

TEST(ParseCommandLine, VolumeConvertsDecimalsAndClampsStrictly) {
  const struct { const char* text; double volume; } cases[] = {
      {"2", 1.0},      {"-0.5", 0.0},   {"word", 0.0},   {"1e-1", 0.1},
      {"0.25", 0.25},  {" 0.75x", 0.75}, {".5", 0.5},    {"5.", 1.0},
      {"+.3", 0.3},    {"2.5E-1", 0.25}, {"1e", 1.0},    {"3e+", 1.0},
      {"1.0", 1.0},    {"0", 0.0},      {"-0", 0.0},     {"inf", 0.0},
      {"nan", 0.0},    {"0x1p-2", 0.0}, {".", 0.0},      {"1e999", 1.0},
  };
  for (const auto& c : cases) {
    ParseCommandLine({"-v", c.text});
    EXPECT_DOUBLE_EQ(Settings.Volume, c.volume) << c.text;
  }
  ParseCommandLine({"-v"});
  EXPECT_EQ(Settings.Volume, 0.5);
}

TEST(ParseCommandLine, AmplitudeTruncatesTowardZero) {
  const struct { Args args; int32_t amplitude; } cases[] = {
      {{"x"}, 1023},           {{"-s"}, 2047},
      {{"-v", "1"}, 2047},     {{"-v", "1", "-s"}, 4095},
      {{"-v", "0"}, 0},        {{"-v", "0", "-s"}, 0},
      {{"-v", "0.25"}, 511},   {{"-v", "0.25", "-s"}, 1023},
  };
  for (const auto& c : cases) {
    ParseCommandLine(c.args);
    EXPECT_EQ(Amplitude, c.amplitude) << c.args[0] << " " << c.args.size();
  }
}

TEST(ParseCommandLine, ValuesAreVisitedInTheirOwnTurn) {
  EXPECT_FALSE(ParseCommandLine({"-r", "-s"}));
  EXPECT_EQ(Settings.RomPath, "-s");
  EXPECT_TRUE(Settings.Stereo);

  EXPECT_TRUE(ParseCommandLine({"-o", "-h"}));
  EXPECT_EQ(Settings.OutputPath, "-h");

  ParseCommandLine({"-dev", "-wav"});
  EXPECT_EQ(Settings.DeviceName, "-wav");
  EXPECT_TRUE(Settings.WavOutput);

  ParseCommandLine({"-r", "a.bin", "-r", "b.bin", "-o"});
  EXPECT_EQ(Settings.RomPath, "b.bin");
  EXPECT_FALSE(Settings.OutputPath);  // "-o" as the last argument

  ParseCommandLine({"-r", ""});
  ASSERT_TRUE(Settings.RomPath);
  EXPECT_EQ(*Settings.RomPath, "");

  std::string longPath(300, 'p');
  ParseCommandLine({"-o", longPath, "-r", longPath + "x"});
  EXPECT_EQ(Settings.OutputPath, longPath);  // kept whole
  EXPECT_EQ(Settings.RomPath, longPath + "x");
}

TEST(ParseCommandLine, FlagsAndCase) {
  ParseCommandLine({"-S", "-WAV", "-Tia", "-FAST", "-Dev", "null"});
  EXPECT_TRUE(Settings.Stereo);
  EXPECT_TRUE(Settings.WavOutput);
  EXPECT_TRUE(Settings.TiaSound);
  EXPECT_TRUE(Settings.FastRender);
  EXPECT_EQ(Settings.DeviceName, "null");
  EXPECT_EQ(Settings.Channels(), 2);

  // Only A to Z fold; anything else must match exactly.
  ParseCommandLine({"-ſ", "s", "--s", "-s "});
  EXPECT_FALSE(Settings.Stereo);
}

// "-bs" takes the schemes' own names in any case; the last one given counts,
// known or not, and an unknown one is kept as given for startup to refuse.
TEST(ParseCommandLine, SchemeNamesInAnyCase) {
  struct Case {
    Args args;
    std::optional<BankScheme> scheme;
    std::optional<std::string> unknown;
  };
  const Case cases[] = {
      {{"-r", "a.bin"}, std::nullopt, std::nullopt},
      {{"-bs", "F8SC"}, BankScheme::F8SC, std::nullopt},
      {{"-BS", "f8sc"}, BankScheme::F8SC, std::nullopt},
      {{"-bs", "0840"}, BankScheme::B0840, std::nullopt},
      {{"-bs", "3f"}, BankScheme::B3F, std::nullopt},
      {{"-bs", "2k"}, BankScheme::K2, std::nullopt},
      {{"-bs", "Dpc"}, BankScheme::DPC, std::nullopt},
      {{"-bs", "F8S"}, std::nullopt, "F8S"},
      {{"-bs", "DPC+"}, std::nullopt, "DPC+"},
      {{"-bs", ""}, std::nullopt, ""},
      {{"-bs", "E0", "-bs", "nope"}, std::nullopt, "nope"},
      {{"-bs", "nope", "-bs", "e7"}, BankScheme::E7, std::nullopt},
      {{"-bs", "FE", "-bs"}, BankScheme::FE, std::nullopt},  // "-bs" as the last argument
  };
  for (const Case& c : cases) {
    ParseCommandLine(c.args);
    EXPECT_EQ(Settings.Scheme, c.scheme) << c.args.back();
    EXPECT_EQ(Settings.UnknownScheme, c.unknown) << c.args.back();
  }
  // Every scheme by the name the header gives it.
  for (int i = 0; i < BankSchemeCount; i++) {
    ParseCommandLine({"-bs", SchemeName(BankScheme(i))});
    EXPECT_EQ(Settings.Scheme, BankScheme(i)) << SchemeName(BankScheme(i));
  }
}

// "-mix" as "-bs": the names in any case, the last one given counts, and an
// unknown one is kept for startup to refuse.
TEST(ParseCommandLine, MixNamesInAnyCase) {
  struct Case {
    Args args;
    std::optional<ChannelMix> mix;
    std::optional<std::string> unknown;
  };
  const Case cases[] = {
      {{"-r", "a.bin"}, std::nullopt, std::nullopt},
      {{"-mix", "linear"}, ChannelMix::Linear, std::nullopt},
      {{"-MIX", "Console"}, ChannelMix::Console, std::nullopt},
      {{"-mix", "LINEAR", "-tia"}, ChannelMix::Linear, std::nullopt},
      {{"-mix", "consol"}, std::nullopt, "consol"},
      {{"-mix", "console "}, std::nullopt, "console "},
      {{"-mix", ""}, std::nullopt, ""},
      {{"-mix", "linear", "-mix", "loud"}, std::nullopt, "loud"},
      {{"-mix", "loud", "-mix", "console"}, ChannelMix::Console, std::nullopt},
      {{"-mix", "console", "-mix"}, ChannelMix::Console, std::nullopt},  // "-mix" as the last argument
  };
  for (const Case& c : cases) {
    ParseCommandLine(c.args);
    EXPECT_EQ(Settings.Mix, c.mix) << c.args.back();
    EXPECT_EQ(Settings.UnknownMix, c.unknown) << c.args.back();
  }
  for (int i = 0; i < ChannelMixCount; i++) {
    ParseCommandLine({"-mix", MixName(ChannelMix(i))});
    EXPECT_EQ(Settings.Mix, ChannelMix(i)) << MixName(ChannelMix(i));
  }
}

// The table of samples follows the chosen mix at every level, in the mix
// each machine takes by default too: the linear one as Amplitude x (level -
// offset), the console's curve as its formula rounded to the nearest integer.
TEST(ParseCommandLine, LevelSamplesFollowTheMix) {
  for (const char* volume : {"0", "0.25", "0.5", "0.77", "1"}) {
    for (const bool stereo : {false, true}) {
      for (const char* mix : {"", "linear", "console"}) {
        for (const bool tia : {false, true}) {
          Args args = {"-v", volume};
          if (stereo) args.push_back("-s");
          if (tia) args.push_back("-tia");
          if (*mix) args.insert(args.end(), {"-mix", mix});
          ParseCommandLine(args);
          const bool console = *mix ? std::string(mix) == "console" : tia;
          const int amplitude = int(std::stod(volume) * (stereo ? 4095.0 : 2047.0));
          const std::string what = std::string("-v ") + volume + (stereo ? " -s" : "") + (tia ? " -tia" : "") +
                                   " -mix " + mix;
          for (int level = 0; level <= (stereo ? 15 : 30); level++) {
            const double l = level;
            const int expected =
                console ? int(std::round(amplitude * (stereo ? 15 * 3 * l / (30 + l) - 8 : 30 * 2 * l / (30 + l) - 15)))
                        : amplitude * (level - (stereo ? 8 : 15));
            EXPECT_EQ(LevelSamples[level], expected) << what << ", level " << level;
          }
        }
      }
    }
  }
}

// "-tv" as "-bs": the systems' names in any case, the last one counting and
// an unknown one kept for startup to refuse. "-sr" with a value says the
// rate was given, so that PAL's own default does not replace it.
TEST(ParseCommandLine, TvSystemsInAnyCaseAndTheRateGiven) {
  struct Case {
    Args args;
    std::optional<TvOption> tv;
    std::optional<std::string> unknown;
    bool rateGiven;
  };
  const Case cases[] = {
      {{"-r", "a.bin"}, std::nullopt, std::nullopt, false},
      {{"-tv", "auto"}, TvOption::Auto, std::nullopt, false},
      {{"-TV", "NTSC"}, TvOption::Ntsc, std::nullopt, false},
      {{"-tv", "Pal"}, TvOption::Pal, std::nullopt, false},
      {{"-tv", "secam"}, std::nullopt, "secam", false},
      {{"-tv", "pa"}, std::nullopt, "pa", false},
      {{"-tv", "pals"}, std::nullopt, "pals", false},
      {{"-tv", ""}, std::nullopt, "", false},
      {{"-tv", "pal", "-tv", "nope"}, std::nullopt, "nope", false},
      {{"-tv", "nope", "-tv", "ntsc"}, TvOption::Ntsc, std::nullopt, false},
      {{"-tv", "pal", "-tv"}, TvOption::Pal, std::nullopt, false},  // "-tv" as the last argument
      {{"-sr", "44100", "-tv", "pal"}, TvOption::Pal, std::nullopt, true},
      {{"-sr", "62880"}, std::nullopt, std::nullopt, true},
      {{"-sr"}, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    ParseCommandLine(c.args);
    EXPECT_EQ(Settings.Tv, c.tv) << c.args.back();
    EXPECT_EQ(Settings.UnknownTv, c.unknown) << c.args.back();
    EXPECT_EQ(Settings.SampleRateGiven, c.rateGiven) << c.args.back();
  }
}

TEST(ParseCommandLine, HelpWordsAnywhereInAnyCase) {
  for (const char* word : {"-h", "-H", "-help", "-HeLp", "-?", "--?", "--help", "--HELP"}) {
    EXPECT_TRUE(ParseCommandLine({"-r", "rom.bin", word, "-s"})) << word;
    EXPECT_TRUE(HelpRequested);
    EXPECT_TRUE(ParseCommandLine({word})) << word;
  }
  for (const char* notHelp : {"h", "-hh", "-?-", "---help", "-help "}) {
    EXPECT_FALSE(ParseCommandLine({notHelp})) << notHelp;
  }
}

}  // namespace
