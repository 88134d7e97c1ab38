// The ALSA device: how it fails without a device or a server, and, with the
// private PulseAudio server of scripts/pulse-server.sh, that what the timing
// thread hands it is what the sink hears, sample for sample and at every rate.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fake_render.h"
#include "live_test_support.h"
#include "output.h"
#include "output_internal.h"
#include "output_test_support.h"
#include "record_internal.h"
#include "scripted_device.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Condition>
bool WaitFor(Condition condition, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool MachineHasASoundCard() {
  int card = -1;
  return snd_card_next(&card) == 0 && card >= 0;
}

class AlsaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseRealSound();
    ResetFakeRender();
    ASSERT_TRUE(CreateRing(2, 192000));
    ASSERT_TRUE(CreateAutoResetEvent(RingBufferEvent));
    TimedRunFrames = 0;
    Dir = std::filesystem::temp_directory_path() / ("quavox-alsa-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override {
    StopTimingThread();
    ReleaseDirectSound();
    FreeRing();
    std::filesystem::remove_all(Dir);
  }

  // Plays the fake generator live for about `seconds` and returns what the
  // sink's monitor heard, or nothing (with a failure) when it could not.
  std::optional<live::WavFile> PlayAndListen(int32_t rate, int32_t channels, double seconds) {
    live::MonitorRecording monitor((Dir / "heard.wav").string());
    EXPECT_TRUE(monitor.Ready()) << "the monitor recorder did not start";
    if (!monitor.Ready()) return std::nullopt;
    CapturedOutput out;
    EXPECT_TRUE(CreateDirectSound(nullptr, rate, RunChannels(channels), 100)) << SoundDeviceError();
    if (!SecondaryBuffer) return std::nullopt;
    Underruns = SoundUnderruns.load();
    EXPECT_TRUE(StartTimingThread(10));
    const uint32_t wanted = static_cast<uint32_t>(seconds * rate * channels);
    EXPECT_TRUE(WaitFor([&] { return RingWriteTotal.load() >= wanted; }, 10 + seconds))
        << "the device took only " << RingWriteTotal.load() << " samples";
    StopTimingThread();
    // The last buffer's worth is still on its way to the sink.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ReleaseDirectSound();
    Underruns = SoundUnderruns.load() - Underruns;
    EXPECT_EQ(out.Text(), "") << "nothing printed while playing";
    return monitor.Finish();
  }

  std::filesystem::path Dir;
  uint32_t Underruns = 0;
};

TEST_F(AlsaTest, AnUnknownDeviceFailsTheOpenQuietly) {
  CapturedOutput out;
  std::string errors;
  {
    CapturedOutput err(STDERR_FILENO);
    EXPECT_FALSE(CreateDirectSound("quavox_no_such_pcm", 62880, RunChannels(1), 100));
    errors = err.Text();
  }
  EXPECT_EQ(out.Text(), "CreateDirectSound - DirectSoundCreate failed..\n");
  EXPECT_EQ(errors, "") << "alsa-lib prints nothing of its own";
  EXPECT_NE(SoundDeviceError().find("snd_pcm_open(\"quavox_no_such_pcm\")"), std::string::npos)
      << SoundDeviceError();
  EXPECT_EQ(SecondaryBuffer, nullptr);
}

// The name comes from the command line, and the note reaches the terminal:
// its control characters are shown as \xHH, never sent raw.
TEST_F(AlsaTest, ControlCharactersOfAnUnknownNameAreShownEscaped) {
  struct NameCase {
    std::string name, shown;
  };
  const NameCase cases[] = {
      {"x\x1B[31m", "snd_pcm_open(\"x\\x1B[31m\")"},
      {"a\rb\tc", "snd_pcm_open(\"a\\x0Db\\x09c\")"},
      {"quavox_no_such_pcm_\xC3\xA9", "snd_pcm_open(\"quavox_no_such_pcm_\xC3\xA9\")"},  // UTF-8 stays
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    CapturedOutput out;
    EXPECT_FALSE(CreateDirectSound(c.name.c_str(), 62880, RunChannels(1), 100));
    EXPECT_EQ(out.Text(), "CreateDirectSound - DirectSoundCreate failed..\n");
    const std::string error = SoundDeviceError();
    EXPECT_EQ(error.rfind(c.shown + ": ", 0), 0u) << error;
    for (char control : {'\x1B', '\r', '\t'}) EXPECT_EQ(error.find(control), std::string::npos) << error;
  }
}

TEST_F(AlsaTest, WithoutAServerTheDefaultDeviceFailsTheOpen) {
  if (MachineHasASoundCard()) GTEST_SKIP() << "this machine has a sound card: ALSA's default device exists";
  const char* server = std::getenv("PULSE_SERVER");
  const std::string saved = server ? server : "";
  setenv("PULSE_SERVER", ("unix:" + (Dir / "nobody-listens").string()).c_str(), 1);
  snd_config_update_free_global();  // ALSA would go on with the configuration it read first
  CapturedOutput out;
  std::string errors;
  {
    CapturedOutput err(STDERR_FILENO);
    EXPECT_FALSE(CreateDirectSound(nullptr, 62880, RunChannels(1), 100));
    errors = err.Text();
  }
  if (server) setenv("PULSE_SERVER", saved.c_str(), 1);
  else unsetenv("PULSE_SERVER");
  snd_config_update_free_global();
  EXPECT_EQ(out.Text(), "CreateDirectSound - DirectSoundCreate failed..\n");
  EXPECT_EQ(errors, "");
  EXPECT_NE(SoundDeviceError().find("snd_pcm_open(\"default\")"), std::string::npos) << SoundDeviceError();
}

TEST_F(AlsaTest, TheSinkHearsExactlyWhatWasPlayed) {
  if (std::string why = live::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
  std::optional<live::WavFile> heard = PlayAndListen(62880, 2, 1.5);
  ASSERT_TRUE(heard) << "no recording of the monitor";
  ASSERT_EQ(heard->channels, 2);
  ASSERT_EQ(heard->sampleRate, 62880);

  const uint32_t total = RingWriteTotal.load();
  std::vector<int16_t> played(total);
  for (uint32_t i = 0; i < total; ++i) played[i] = RingBuffer[i & RingMask];
  for (uint32_t i = 0; i < total; ++i) ASSERT_EQ(played[i], FakeSample(i)) << "the ring at " << i;

  // The first milliseconds of a monitor recording may be missing.
  const size_t from = 2 * 62880 / 50;
  live::Match match = live::MatchStreams(played, heard->samples, from);
  ASSERT_TRUE(match.found) << "the played stream is nowhere in the " << heard->samples.size()
                           << " heard samples (nearest at " << match.offset << ")";
  EXPECT_LE(match.gaps, Underruns) << "a gap that the device did not report";
  // All of it up to the last 100 ms buffer, which the release may cut off.
  EXPECT_GE(match.matched + from, total - 2 * 62880 / 10 * 12 / 10)
      << "heard exactly up to sample " << match.firstMismatch << " of " << total;
  std::fprintf(stderr, "heard %zu of %u played samples exactly, at offset %zu; %zu gaps, %u underruns\n",
               match.matched + from, total, match.offset, match.gaps, Underruns);
}

TEST_F(AlsaTest, EveryRatePlaysAtItsPitch) {
  if (std::string why = live::WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
  for (int32_t rate : {1000, 11025, 44100, 192000}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    ResetFakeRender();
    RingWriteTotal.store(0);
    RingClaimTotal.store(0);
    FakeToneHz = 187.3;
    FakeToneRate = rate;
    std::optional<live::WavFile> heard = PlayAndListen(rate, 1, 1.0);
    ASSERT_TRUE(heard);
    const double hz = live::ToneFrequency(live::ChannelOf(heard->samples, 2, 0), heard->sampleRate);
    EXPECT_NEAR(hz, 187.3, 187.3 * 0.005) << "underruns: " << Underruns;
    std::fprintf(stderr, "%d Hz: a tone of 187.3 Hz heard at %.3f Hz, %u underruns\n", rate, hz, Underruns);
  }
}

}  // namespace
