// The two channel mixes ("-mix linear|console") on both machines: every
// level of a program that holds each sum of AUDV0 and AUDV1 in turn, heard
// in each mix at two volumes, and which mix each machine plays by default.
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

// Each pair (AUDV0, AUDV1) = ((s + 1) / 2, s / 2) for s = 0..30 in turn, held
// for 16 lines, round and round; AUDC 0 on both channels, so that under
// "-tia" each channel's level is its AUDV. Every sum 0..30 is heard in mono,
// every level 0..15 on each side in stereo.
std::vector<uint8_t> PairsProgram() {
  std::vector<uint8_t> image(0x1000, 0);
  const std::vector<uint8_t> code = {
      0xA9, 0x00, 0x85, 0x15, 0x85, 0x16,  // F000: AUDC0 = AUDC1 = 0
      0xA2, 0x00,                          // F006: LDX #0
      0xBD, 0x00, 0xF1, 0x85, 0x19,        // F008: AUDV0 = $F100,X
      0xBD, 0x20, 0xF1, 0x85, 0x1A,        // F00D: AUDV1 = $F120,X
      0xA0, 0x10,                          // F012: LDY #16
      0x85, 0x02, 0x88, 0xD0, 0xFB,        // F014: STA WSYNC, DEY, BNE back
      0xE8, 0xE0, 0x1F, 0xD0, 0xEA,        // F019: INX, CPX #31, BNE F008
      0x4C, 0x06, 0xF0,                    // F01E: JMP F006
  };
  std::copy(code.begin(), code.end(), image.begin());
  for (int s = 0; s <= 30; s++) {
    image[0x100 + s] = uint8_t((s + 1) / 2);
    image[0x120 + s] = uint8_t(s / 2);
  }
  image[0xFFC] = 0x00;
  image[0xFFD] = 0xF0;
  return image;
}

class MixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_process::MakeTempDir("mix");
    const std::vector<uint8_t> image = PairsProgram();
    std::ofstream(dir_ + "/pairs.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One second of pairs.bin, raw, with `options`.
  std::string Render(const std::vector<std::string>& options) {
    std::vector<std::string> args = {Player, "-r", "pairs.bin", "-o", "mix.raw", "-time", "1", "-fast"};
    args.insert(args.end(), options.begin(), options.end());
    const Result r = testing_process::Run(args, dir_, 120);
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
    EXPECT_EQ(r.output.find("Illegal write"), std::string::npos) << r.output;
    return ReadFile(dir_ + "/mix.raw");
  }

  std::string dir_;
};

std::vector<int16_t> SamplesOf(const std::string& raw) {
  std::vector<int16_t> samples;
  for (size_t at = 0; at + 1 < raw.size(); at += 2) samples.push_back(int16_t(uint8_t(raw[at]) | uint8_t(raw[at + 1]) << 8));
  return samples;
}

// The levels of every frame come from the linear mix at full volume, which
// gives them back exactly; each mix at each volume must then make of every
// frame its formula's sample of those levels. The renders are the same run of
// the same program, so a mix can change nothing but the samples.
TEST_F(MixTest, EveryLevelBecomesItsMixsSample) {
  for (const bool tia : {false, true}) {
    for (const bool stereo : {false, true}) {
      std::vector<std::string> machine;
      if (tia) machine.push_back("-tia");
      if (stereo) machine.push_back("-s");
      const std::string what = std::string(tia ? "-tia" : "minimal") + (stereo ? " stereo" : " mono");

      std::vector<std::string> reference = machine;
      reference.insert(reference.end(), {"-mix", "linear", "-v", "1"});
      size_t offLevel = 0;
      const std::vector<int> levels = testing_levels::LevelsOf(Render(reference), stereo, &offLevel);
      ASSERT_EQ(offLevel, 0u) << what;
      ASSERT_EQ(levels.size(), 62880u * (stereo ? 2 : 1)) << what;
      // Every sum of the two, or every level of each channel, is heard.
      for (size_t channel = 0; channel < (stereo ? 2u : 1u); channel++) {
        std::set<int> heard;
        for (size_t n = channel; n < levels.size(); n += stereo ? 2 : 1) heard.insert(levels[n]);
        EXPECT_EQ(heard.size(), stereo ? 16u : 31u) << what << ", channel " << channel;
        EXPECT_EQ(*heard.begin(), 0) << what;
        EXPECT_EQ(*heard.rbegin(), stereo ? 15 : 30) << what;
      }

      for (const char* volume : {"1", "0.3"}) {
        const int amplitude = int(std::stod(volume) * (stereo ? 4095.0 : 2047.0));
        for (const bool console : {false, true}) {
          std::vector<std::string> options = machine;
          options.insert(options.end(), {"-mix", console ? "console" : "linear", "-v", volume});
          const std::vector<int16_t> samples = SamplesOf(Render(options));
          ASSERT_EQ(samples.size(), levels.size()) << what;
          const std::string mix = what + (console ? ", console" : ", linear") + " at -v " + volume;
          for (size_t n = 0; n < samples.size(); n++) {
            const int expected = console ? testing_levels::ConsoleSample(amplitude, stereo, levels[n])
                                         : testing_levels::LinearSample(amplitude, stereo, levels[n]);
            ASSERT_EQ(samples[n], expected) << mix << ", sample " << n << ", level " << levels[n];
          }
        }
      }
    }
  }
}

// Without "-mix" the real console plays its own curve and the minimal machine
// its DAC, the linear mix; either mix can be asked for on either machine.
TEST_F(MixTest, EachMachinePlaysItsOwnMixByDefault) {
  for (const bool tia : {false, true}) {
    for (const bool stereo : {false, true}) {
      std::vector<std::string> machine;
      if (tia) machine.push_back("-tia");
      if (stereo) machine.push_back("-s");
      const std::string what = std::string(tia ? "-tia" : "minimal") + (stereo ? " stereo" : " mono");
      std::vector<std::string> linear = machine, console = machine;
      linear.insert(linear.end(), {"-mix", "linear"});
      console.insert(console.end(), {"-mix", "CONSOLE"});
      const std::string byDefault = Render(machine);
      const std::string asLinear = Render(linear), asConsole = Render(console);
      EXPECT_NE(asLinear, asConsole) << what;
      EXPECT_TRUE(byDefault == (tia ? asConsole : asLinear)) << what;
    }
  }
}

}  // namespace
