// The timing thread itself: started, running its passes against the
// scripted device and against the clock device, and stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "fake_render.h"
#include "output.h"
#include "output_internal.h"
#include "record_internal.h"
#include "scripted_device.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits for a condition that a correct program meets long before the
// deadline; the deadline only keeps a broken one from hanging.
template <typename Condition>
bool WaitFor(Condition condition, double seconds = 30) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool RingHoldsTheFakeRun(uint32_t samples) {
  for (uint32_t i = 0; i < samples; ++i)
    if (RingBuffer[i & RingMask] != FakeSample(i)) return false;
  return true;
}

class TimingThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFakeRender();
    ASSERT_TRUE(CreateRing(2, 62880));
    ASSERT_TRUE(CreateAutoResetEvent(RingBufferEvent));
    TimedRunFrames = 0;
  }
  void TearDown() override {
    StopTimingThread();
    ReleaseDirectSound();
    FreeRing();
    UseRealSound();
    TimedRunFrames = 0;
  }
};

TEST_F(TimingThreadTest, RunsPassesUntilStoppedAndThenTouchesNothing) {
  UseScriptedSound();
  ASSERT_TRUE(CreateDirectSound(nullptr, 62880, RunChannels(1), 100));
  // The device advances 200 frames between passes, forty times, then stands.
  std::deque<ScriptedPosition> positions = {{SoundStatus::Ok, 0, 0}, {SoundStatus::Ok, 12000, 0}};
  uint32_t play = 12000;
  for (int i = 0; i < 40; ++i) positions.push_back({SoundStatus::Ok, play = (play + 400) % 12576, 0});
  Script.positions = positions;

  ASSERT_TRUE(StartTimingThread(1));
  ASSERT_TRUE(WaitFor([] { return Script.positionCalls.load() > 50; }));
  StopTimingThread();
  const int calls = Script.positionCalls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Script.positionCalls.load(), calls) << "no pass after the stop returned";

  const char* priority = TimingThreadPriority();
  ASSERT_NE(priority, nullptr);
  EXPECT_TRUE(!std::strcmp(priority, "realtime") || !std::strcmp(priority, "raised") ||
              !std::strcmp(priority, "normal"))
      << priority;

  const uint32_t samples = 6000 + 40 * 200;
  EXPECT_EQ(RingWriteTotal.load(), samples);
  ASSERT_EQ(Script.received.size(), 2u * samples);
  std::vector<int16_t> received(samples);
  std::memcpy(received.data(), Script.received.data(), 2 * samples);
  for (uint32_t i = 0; i < samples; ++i) ASSERT_EQ(received[i], RingBuffer[i]) << "at sample " << i;
  EXPECT_TRUE(RingHoldsTheFakeRun(samples));
}

TEST_F(TimingThreadTest, StopWithoutAThreadDoesNothing) {
  StopTimingThread();
  EXPECT_FALSE(TimingThreadRun.load());
}

struct ClockRun {
  int32_t rate, channels, latencyMs;
};

// The clock device plays at its rate: the ring never holds more than the
// first fill plus what the clock allowed since, and every sample is the
// generator's, in order.
TEST_F(TimingThreadTest, ClockDeviceIsPacedByTheClock) {
  for (const ClockRun& run : {ClockRun{62880, 1, 100}, ClockRun{44100, 2, 50}, ClockRun{1000, 1, 10}}) {
    SCOPED_TRACE(testing::Message() << run.rate << " Hz, " << run.channels << " ch");
    ResetFakeRender();
    RingWriteTotal.store(0);
    RingClaimTotal.store(0);
    ASSERT_TRUE(CreateDirectSound("null", run.rate, RunChannels(run.channels), run.latencyMs));
    const int64_t firstFill = StreamBufferBytes / (2 * run.channels) - 1;
    const uint32_t wanted = static_cast<uint32_t>((firstFill + run.rate / 5) * run.channels);

    const auto start = Clock::now();
    ASSERT_TRUE(StartTimingThread(10));
    ASSERT_TRUE(WaitFor([&] { return RingWriteTotal.load() >= wanted; }));
    StopTimingThread();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    const uint32_t samples = RingWriteTotal.load();
    EXPECT_LE(samples / run.channels, firstFill + seconds * run.rate + 1) << "ahead of the clock";
    EXPECT_EQ(FramesDelivered * run.channels, samples);
    EXPECT_TRUE(RingHoldsTheFakeRun(samples));
    ReleaseDirectSound();
  }
}

TEST_F(TimingThreadTest, TimedRunEndsOnItsFrame) {
  ASSERT_TRUE(CreateDirectSound("null", 62880, RunChannels(2), 100));
  TimedRunFrames = 62880 / 4;
  ASSERT_TRUE(StartTimingThread(10));
  ASSERT_TRUE(WaitFor([] { return TimedRunEnded.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // passes go on, with silence
  StopTimingThread();
  EXPECT_EQ(RingWriteTotal.load(), 2u * 62880 / 4);
  EXPECT_EQ(FakeSamplesRendered, 2 * 62880 / 4);
  EXPECT_TRUE(RingHoldsTheFakeRun(2 * 62880 / 4));
}

}  // namespace
