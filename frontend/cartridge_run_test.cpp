// Cartridges of ours, one for each bank-switching scheme (cartridges/*.asm),
// each rendered offline under -tia and checked from its WAV recording: the
// banks, slices and RAM each scheme maps, in the order the program visits
// them, and by every way the scheme switches. Every image runs as the scheme
// the player recognises it as, and again with -bs naming that scheme; an
// image forced into another scheme plays otherwise, to the end.
//
// The programs play tokens: a level held for a number of lines, each
// written at the same cycle of its first line, so that a token of n lines is
// exactly 4 n frames of the recording (cartridge.inc). A bank or a RAM cell
// is heard as the token it plays; each token differs from the one before it,
// so that the recording, compressed into runs of one level, is the tokens'
// sequence.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "levels.h"
#include "wav_file.h"

namespace {

namespace fs = std::filesystem;
using testing_process::Result;

const std::string Player = QUAVOX_BIN;
const std::string Roms = QUAVOX_ROM_DIR;

constexpr int Seconds = 1;
constexpr size_t FramesPerLine = 4;  // 76 cycles, 19 a frame
constexpr int Lines = 6;             // cartridge.inc's LINES

struct Token {
  int level;
  int lines;
};
using Tokens = std::vector<Token>;

// What a program plays: after the silence before its first write, the
// prefix once, then the cycle over and over.
struct Expected {
  Tokens prefix, cycle;
};

Tokens Levels(const std::vector<int>& levels) {
  Tokens tokens;
  for (const int level : levels) tokens.push_back({level, Lines});
  return tokens;
}

// whole_banks.inc: bank b plays b + 1 (b with 16 banks); where there is RAM,
// it then plays the three cells the bank before it left, and bank 0 of the
// image that reads its write port plays 5, 7, 5, 7. The banks take turns from
// the power-on bank.
Expected WholeBanks(int banks, int powerOn, bool ram, bool readsWritePort = false) {
  std::vector<int> cycle;
  for (int turn = 0; turn < banks; turn++) {
    const int bank = (powerOn + turn) % banks, before = (bank + banks - 1) % banks;
    cycle.push_back(banks > 8 ? bank : bank + 1);
    for (int cell = 0; ram && cell < 3; cell++)
      cycle.push_back(banks > 8 ? (before + 3 + 4 * cell) & 15 : 9 + (before + 2 * cell) % 7);
    if (readsWritePort && bank == 0) cycle.insert(cycle.end(), {5, 7, 5, 7});
  }
  return {{}, Levels(cycle)};
}

// bank_switch.inc: bank b plays b + 1 for 3 lines and b + 8 for 5.
Expected BankSwitchFixture(int banks, int powerOn) {
  Tokens cycle;
  for (int turn = 0; turn < banks; turn++) {
    const int bank = (powerOn + turn) % banks;
    cycle.push_back({bank + 1, 3});
    cycle.push_back({bank + 8, 5});
  }
  return {{}, cycle};
}

// e0.asm: slice s plays s + 1. The power-on slices 4, 5, 6; then segment k
// takes slices k, k + 1, ... in turn; then the three segments as left.
Expected E0() {
  std::vector<int> cycle;
  for (int segment = 0; segment < 3; segment++)
    for (int turn = 0; turn < 8; turn++) cycle.push_back((segment + turn) % 8 + 1);
  cycle.insert(cycle.end(), {8, 1, 2});
  return {Levels({5, 6, 7}), Levels(cycle)};
}

// e7.inc: the power-on bank 0; then each bank but the last (at 12 KiB banks
// 0 and 1 once more, at $1FE0 and $1FE1); the 1 KiB's cells 9, 10; page p's
// cells 11 + p, 1 + p.
Expected E7(int banks) {
  std::vector<int> cycle;
  for (int bank = 0; bank + 1 < banks; bank++) cycle.push_back(bank + 1);
  if (banks == 6) cycle.insert(cycle.end(), {1, 2});
  cycle.insert(cycle.end(), {9, 10});
  for (int page = 0; page < 4; page++) cycle.insert(cycle.end(), {11 + page, 1 + page});
  return {Levels({1}), Levels(cycle)};
}

// 3f.asm: the power-on bank 0, then the four banks twice over.
Expected Tigervision3F() { return {Levels({1}), Levels({1, 2, 3, 4, 1, 2, 3, 4})}; }

// 3e.asm: the power-on bank 0, the eight ROM banks, then RAM banks 0, 1, 16
// and 31 as read back.
Expected Tigervision3E() { return {Levels({1}), Levels({1, 2, 3, 4, 5, 6, 7, 8, 9, 2, 10, 3, 11, 4, 12, 5})}; }

// fe.asm: bank 0's P, then M, S, N, X, Z, Y of banks 0, 1, 0, 1, 0, 1.
Expected Fe() { return {Levels({1}), Levels({2, 11, 3, 12, 7, 13})}; }

// steps.inc: step i plays 1 + i in bank 0 and 8 + i in bank 1.
Expected Steps(const std::vector<int>& banks) {
  std::vector<int> cycle;
  for (size_t step = 0; step < banks.size(); step++) cycle.push_back(int(1 + step + 7 * banks[step]));
  return {{}, Levels(cycle)};
}

struct Image {
  const char* rom;
  const char* scheme;  // as the header and -bs name it
  Expected expected;
};

const Image Images[] = {
    {"bank_switch_f8", "F8", BankSwitchFixture(2, 1)},
    {"bank_switch_f6", "F6", BankSwitchFixture(4, 0)},
    {"bank_switch_f4", "F4", BankSwitchFixture(8, 0)},
    {"cartridge_f8sc", "F8SC", WholeBanks(2, 1, true, true)},
    {"cartridge_f6sc", "F6SC", WholeBanks(4, 0, true)},
    {"cartridge_f4sc", "F4SC", WholeBanks(8, 0, true)},
    {"cartridge_fa", "FA", WholeBanks(3, 2, true)},
    {"cartridge_ef", "EF", WholeBanks(16, 1, false)},
    {"cartridge_efsc", "EFSC", WholeBanks(16, 15, true)},
    {"cartridge_e0", "E0", E0()},
    {"cartridge_e7_8k", "E7", E7(4)},
    {"cartridge_e7_12k", "E7", E7(6)},
    {"cartridge_e7_16k", "E7", E7(8)},
    {"cartridge_3f", "3F", Tigervision3F()},
    {"cartridge_3e", "3E", Tigervision3E()},
    {"cartridge_fe", "FE", Fe()},
    {"cartridge_ua", "UA", Steps({0, 1, 0, 1, 0, 1, 1, 0})},
    {"cartridge_0840", "0840", Steps({0, 1, 0, 1, 0, 1, 1, 1})},
};

struct Stretch {
  int level;
  size_t frames;
};

// The expected runs, as many as `count`: the silence, the prefix, the cycle
// repeated, a token that plays the level before it merged into it.
std::vector<Stretch> ExpectedRuns(const Expected& expected, size_t count) {
  std::vector<Stretch> runs = {{0, 0}};
  auto add = [&](const Token& token) {
    const size_t frames = size_t(token.lines) * FramesPerLine;
    if (runs.back().level == token.level) {
      runs.back().frames += frames;
    } else {
      runs.push_back({token.level, frames});
    }
  };
  for (const Token& token : expected.prefix) add(token);
  while (runs.size() <= count) {
    for (const Token& token : expected.cycle) add(token);
  }
  runs.resize(count);
  return runs;
}

std::string Describe(const std::vector<Stretch>& runs, size_t from, size_t to) {
  std::string text;
  for (size_t k = from; k < to && k < runs.size(); k++)
    text += " " + std::to_string(runs[k].level) + "x" + std::to_string(runs[k].frames);
  return text;
}

// Where the heard runs leave the expected ones, or "". The first run (the
// silence before the first write) may last any length, the last one may be
// cut short by the end of the recording.
std::string Mismatch(const std::vector<Stretch>& heard, const Expected& expected) {
  if (heard.size() < 1 + expected.prefix.size() + 2 * expected.cycle.size())
    return "only " + std::to_string(heard.size()) + " runs:" + Describe(heard, 0, heard.size());
  const std::vector<Stretch> runs = ExpectedRuns(expected, heard.size());
  for (size_t k = 0; k < heard.size(); k++) {
    const bool lengthCounts = k > 0 && k + 1 < heard.size();
    const bool shortened = k + 1 == heard.size() && heard[k].frames > runs[k].frames;
    if (heard[k].level != runs[k].level || (lengthCounts && heard[k].frames != runs[k].frames) || shortened) {
      const size_t from = k < 6 ? 0 : k - 6;
      return "run " + std::to_string(k) + " (level x frames): heard" + Describe(heard, from, k + 3) + ", expected" +
             Describe(runs, from, k + 3);
    }
  }
  return "";
}

class CartridgeRunTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing_process::MakeTempDir("cartridge"); }
  void TearDown() override { fs::remove_all(dir_); }

  // A mono render at full volume in the linear mix, where AUDV0 alone is the
  // sample's level.
  struct Render {
    Result run;
    std::vector<Stretch> runs;
  };
  Render RenderRuns(const std::string& rom, const char* forced) {
    std::vector<std::string> args = {Player, "-r", Roms + "/" + rom + ".bin", "-o", "cartridge.wav", "-wav",
                                     "-v", "1", "-time", std::to_string(Seconds), "-fast", "-tia", "-mix", "linear"};
    if (forced) args.insert(args.end(), {"-bs", forced});
    Render render{testing_process::Run(args, dir_, 120), {}};
    const std::string context = rom + (forced ? std::string(" -bs ") + forced : std::string());
    EXPECT_EQ(render.run.exitCode, 0) << context << "\n" << render.run.output << render.run.errors;
    const std::optional<testing_wav::WavFile> wav = testing_wav::ReadWavFile(dir_ + "/cartridge.wav");
    if (!wav) {
      ADD_FAILURE() << context << ": no WAV recording";
      return render;
    }
    EXPECT_TRUE(wav->sizesMatch) << context;
    EXPECT_EQ(wav->channels, 1) << context;
    EXPECT_EQ(wav->samples.size(), size_t(Seconds) * 62880) << context;
    size_t offLevel = 0;
    for (const int16_t sample : wav->samples) {
      offLevel += sample % testing_levels::MonoAmplitude != 0;
      const int level = sample / testing_levels::MonoAmplitude + 15;
      if (!render.runs.empty() && render.runs.back().level == level) {
        render.runs.back().frames++;
      } else {
        render.runs.push_back({level, 1});
      }
    }
    EXPECT_EQ(offLevel, 0u) << context << ": frames that are no level";
    return render;
  }

  std::string dir_;
};

// Each image as the player recognises it from its content, and as -bs forces
// its own scheme: the header names the scheme, no write is refused (the RAM
// takes its writes, the hot spots theirs), and the recording is the program's
// tokens, every run its exact length.
TEST_F(CartridgeRunTest, EveryBankIsHeardInItsTurnAsRecognisedAndAsForced) {
  for (const Image& image : Images) {
    for (const bool forced : {false, true}) {
      const std::string context = std::string(image.rom) + (forced ? " -bs " + std::string(image.scheme) : "");
      const Render render = RenderRuns(image.rom, forced ? image.scheme : nullptr);
      const std::string header = std::string("Scheme:\t\t") + image.scheme + (forced ? " (forced)\n" : "\n");
      EXPECT_NE(render.run.output.find(header), std::string::npos) << context << "\n" << render.run.output;
      EXPECT_EQ(render.run.output.find("Illegal write"), std::string::npos) << context << "\n" << render.run.output;
      EXPECT_EQ(Mismatch(render.runs, image.expected), "") << context;
    }
  }
}

// An image forced into a scheme it was not made for plays what that scheme
// maps of it: otherwise than its own, but to the end of the run, wherever
// the program then goes. F8 has no RAM for F8SC's cells; EFSC's 64 KiB are
// mostly beyond 3F's 8 KiB image; F6 maps E7's 2 KiB banks in pairs.
TEST_F(CartridgeRunTest, AnImageForcedIntoAnotherSchemePlaysOtherwiseToTheEnd) {
  const struct {
    const char* rom;
    const char* forced;
  } cases[] = {{"cartridge_f8sc", "F8"}, {"cartridge_3f", "EFSC"}, {"cartridge_e7_16k", "F6"}};
  for (const auto& c : cases) {
    const Image* own = nullptr;
    for (const Image& image : Images) {
      if (std::string(image.rom) == c.rom) own = &image;
    }
    ASSERT_NE(own, nullptr) << c.rom;
    const Render render = RenderRuns(c.rom, c.forced);
    EXPECT_NE(render.run.output.find(std::string("Scheme:\t\t") + c.forced + " (forced)\n"), std::string::npos)
        << c.rom << "\n" << render.run.output;
    EXPECT_NE(Mismatch(render.runs, own->expected), "") << c.rom << " -bs " << c.forced;
  }
}

}  // namespace
