// The player as a user runs it, playing live through ALSA's default device:
// into the private PulseAudio server, where what the sink heard must be what
// the player recorded, and without any server, where it must say so and end.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "live_test_support.h"

namespace {

// This build's player, unless QUAVOX_LIVE_PLAYER names another way to start
// one (the Windows build under Wine: "wine path/quavox.exe"), so that the
// same sink judges both.
std::vector<std::string> PlayerCommand() {
  const char* other = std::getenv("QUAVOX_LIVE_PLAYER");
  if (!other) return {QUAVOX_BIN};
  std::vector<std::string> words;
  std::istringstream text(other);
  for (std::string word; text >> word;) words.push_back(word);
  return words;
}
const std::string NoiseRom = std::string(QUAVOX_ROM_DIR) + "/noise_tone.bin";

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class LiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() / ("quavox-live-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  // Runs the player with its output into a file; its exit code, -1 when it
  // had to be killed at the time limit.
  int RunPlayer(std::vector<std::string> args, const std::vector<std::string>& environment = {}) {
    std::vector<std::string> command = {"env"};
    command.insert(command.end(), environment.begin(), environment.end());
    for (const std::string& word : PlayerCommand()) command.push_back(word);
    command.insert(command.end(), args.begin(), args.end());
    live::Child player(command, (Dir / "stdout.txt").string());
    int code = player.Wait(30);
    Output = ReadText(Dir / "stdout.txt");
    return code;
  }

  std::filesystem::path Dir;
  std::string Output;
};

TEST_F(LiveTest, WhatThePlayerRecordedIsWhatTheSinkHeard) {
  if (std::string why = live::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
  std::optional<live::WavFile> heard;
  {
    live::MonitorRecording monitor((Dir / "heard.wav").string());
    ASSERT_TRUE(monitor.Ready()) << "the monitor recorder did not start";
    ASSERT_EQ(RunPlayer({"-r", NoiseRom, "-o", (Dir / "rec.wav").string(), "-wav", "-time", "3"}), 0) << Output;
    heard = monitor.Finish();
  }
  ASSERT_TRUE(heard) << "no recording of the monitor";
  std::optional<live::WavFile> recorded = live::ReadWavFile((Dir / "rec.wav").string());
  ASSERT_TRUE(recorded);
  ASSERT_EQ(recorded->channels, 1);
  ASSERT_EQ(recorded->sampleRate, 62880);
  ASSERT_EQ(recorded->samples.size(), 3u * 62880) << "a timed run records exactly its length";
  ASSERT_EQ(heard->channels, 2);
  ASSERT_EQ(heard->sampleRate, 62880);

  // The sink plays the mono stream on both channels alike.
  const std::vector<int16_t> left = live::ChannelOf(heard->samples, 2, 0);
  EXPECT_EQ(left, live::ChannelOf(heard->samples, 2, 1));

  // The first milliseconds of a monitor recording may be missing; the end of
  // a timed run releases the device with up to a buffer (100 ms) and one turn
  // of the wait loop (100 ms) not yet played.
  const size_t from = 62880 / 50;
  live::Match match = live::MatchStreams(recorded->samples, left, from);
  ASSERT_TRUE(match.found) << "the recording is nowhere in the " << left.size() << " heard frames (nearest at "
                           << match.offset << ")";
  EXPECT_EQ(match.gaps, 0u) << "the sound had gaps";
  EXPECT_GE(match.matched + from, recorded->samples.size() - 62880 * 3 / 10)
      << "heard exactly only up to frame " << match.firstMismatch;
  std::fprintf(stderr, "heard %zu of %zu recorded frames exactly, at offset %zu, %zu gaps\n",
               match.matched + from, recorded->samples.size(), match.offset, match.gaps);
}

TEST_F(LiveTest, WithoutASoundServerThePlayerSaysSoAndEnds) {
  int card = -1;
  if (snd_card_next(&card) == 0 && card >= 0) GTEST_SKIP() << "this machine has a sound card";
  const std::string nowhere = "PULSE_SERVER=unix:" + (Dir / "nobody-listens").string();
  EXPECT_EQ(RunPlayer({"-r", NoiseRom, "-o", (Dir / "rec.wav").string(), "-time", "1"}, {nowhere}), 1);
  const std::string messages =
      "CreateDirectSound - DirectSoundCreate failed..\nError: Failed to initialise DirectSound..\n";
  ASSERT_GE(Output.size(), messages.size()) << Output;
  EXPECT_EQ(Output.substr(Output.size() - messages.size()), messages) << "the last words";
}

}  // namespace
