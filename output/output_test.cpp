// The device setup and the timing thread's passes against the scripted
// device, with a sample generator whose every sample tells its place in the
// run; and the clock device against the monotonic clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "fake_render.h"
#include "output.h"
#include "output_internal.h"
#include "output_test_support.h"
#include "record_internal.h"
#include "scripted_device.h"

namespace {

std::vector<int16_t> FakeRun(int64_t from, int64_t count) {
  std::vector<int16_t> samples;
  for (int64_t i = from; i < from + count; ++i) samples.push_back(FakeSample(i));
  return samples;
}

std::vector<int16_t> RingSamples(uint32_t from, uint32_t count) {
  std::vector<int16_t> samples;
  for (uint32_t i = from; i < from + count; ++i) samples.push_back(RingBuffer[i & RingMask]);
  return samples;
}

std::vector<int16_t> AsSamples(const uint8_t* bytes, size_t count) {
  std::vector<int16_t> samples(count);
  std::memcpy(samples.data(), bytes, count * 2);
  return samples;
}

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseScriptedSound();
    ResetFakeRender();
    ASSERT_TRUE(CreateRing(2, 62880));
    CreateAutoResetEvent(RingBufferEvent);
    TimedRunFrames = 0;
    OutputSeam.AllocateIntermediateBuffer = std::malloc;
  }
  void TearDown() override {
    ReleaseDirectSound();
    FreeRing();
    UseRealSound();
    OutputSeam.AllocateIntermediateBuffer = std::malloc;
    TimedRunFrames = 0;
  }

  // A device that plays.
  void Open(int32_t rate, int32_t channels, int32_t latencyMs) {
    ASSERT_TRUE(CreateDirectSound(nullptr, rate, RunChannels(channels), latencyMs));
  }

  // Skips the first pass's capture: the pass starts at writeCursor.
  void PassFrom(uint32_t writeCursor, uint32_t play) {
    WriteCursorCaptured = true;
    WriteCursor = writeCursor;
    Script.positions = {{SoundStatus::Ok, play, 0}};
    TimingPass();
  }
};

// --- The buffer length -------------------------------------------------------

struct LengthCase {
  int32_t rate, channels, latencyMs;
  uint32_t bytes;
};

TEST(StreamBufferBytes, WholeFramesOfTheLatency) {
  const LengthCase cases[] = {
      {62880, 1, 100, 12576},      // the defaults: 6288 frames either way
      {62880, 2, 100, 25152},
      {22050, 1, 33, 1454},        // 1455 computed
      {22050, 2, 33, 2908},        // 2910 computed
      {1234, 2, 17, 80},           // 83 computed: 20 frames
      {1000, 1, 10, 20},           // the smallest
      {192000, 2, 2000, 1536000},  // the largest
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.latencyMs << " ms");
    EXPECT_EQ(StreamBufferBytesFor(c.rate, c.channels, c.latencyMs), c.bytes);
  }
}

// --- The setup ---------------------------------------------------------------

std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  // An empty vector's data() may be null, which memcpy must not be given.
  if (!bytes.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

struct FormatCase {
  int32_t rate, channels, latencyMs;
  uint32_t bytes;
};

// The mix always stereo at the run's rate, the stream at the run's format
// and latency, asked for mixed by the device first and, where the device
// refuses (every Windows since Vista, Wine), mixed in software. The order in
// which DirectSound is asked is output_dsound_test's.
TEST_F(OutputTest, SetupGivesTheDeviceTheRunsFormat) {
  const FormatCase cases[] = {
      {62880, 1, 100, 12576}, {62880, 2, 100, 25152}, {22050, 1, 33, 1454},
      {22050, 2, 33, 2908},   {1234, 2, 17, 80},      {1000, 1, 10, 20},
      {192000, 2, 2000, 1536000}};
  for (bool deviceMixes : {true, false}) {
    for (const FormatCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.latencyMs << " ms, "
                                      << (deviceMixes ? "mixed by the device" : "refused by the device"));
      UseScriptedSound();
      if (!deviceMixes) Script.deviceMixedStream = SoundStatus::Failed;
      CapturedOutput out;
      ASSERT_TRUE(CreateDirectSound(nullptr, c.rate, RunChannels(c.channels), c.latencyMs));
      EXPECT_EQ(out.Text(), "") << "a refused device-mixed stream is no failure";
      EXPECT_TRUE(Script.playing);

      EXPECT_EQ(Script.mixFormat.channels, 2);
      EXPECT_EQ(Script.mixFormat.sampleRate, static_cast<uint32_t>(c.rate));
      ASSERT_EQ(Script.streamRequests.size(), deviceMixes ? 1u : 2u);
      for (size_t i = 0; i < Script.streamRequests.size(); i++) {
        const StreamRequest& r = Script.streamRequests[i];
        EXPECT_EQ(r.format.channels, c.channels);
        EXPECT_EQ(r.format.sampleRate, static_cast<uint32_t>(c.rate));
        EXPECT_EQ(r.bytes, c.bytes);
        EXPECT_EQ(r.mixedByDevice, i == 0);
      }
      EXPECT_EQ(StreamBufferBytes, c.bytes);
      ReleaseDirectSound();
    }
  }
}

TEST_F(OutputTest, TheDeviceNameIsPassedUnchanged) {
  ASSERT_TRUE(CreateDirectSound("hw:3,1", 62880, 1, 100));
  EXPECT_EQ(Script.deviceName, "hw:3,1");
  ReleaseDirectSound();
  UseScriptedSound();
  ASSERT_TRUE(CreateDirectSound(nullptr, 62880, RunChannels(1), 100));
  EXPECT_EQ(Script.deviceName, "(none)");
}

TEST_F(OutputTest, TheDevicePlaysSilenceUntilTheFirstPass) {
  for (int32_t channels : {1, 2}) {
    SCOPED_TRACE(testing::Message() << channels << " channels");
    UseScriptedSound();
    ASSERT_TRUE(CreateDirectSound(nullptr, 62880, RunChannels(channels), 100));
    EXPECT_TRUE(Script.playing);
    EXPECT_EQ(Script.memoryAtPlay, std::vector<uint8_t>(StreamBufferBytes, 0)) << "silence when play began";
    EXPECT_TRUE(Script.received.empty()) << "the clearing is not part of the stream";
    ASSERT_NE(IntermediateBuffer, nullptr);
    EXPECT_EQ(AsSamples(reinterpret_cast<uint8_t*>(IntermediateBuffer), StreamBufferBytes / 2),
              std::vector<int16_t>(StreamBufferBytes / 2, 0));
    EXPECT_EQ(RingWriteTotal.load(), 0u) << "nothing recorded before a pass";
    ReleaseDirectSound();
  }
}

TEST_F(OutputTest, ReleaseClosesEverythingOnceAndKeepsTheIntermediateBuffer) {
  ASSERT_TRUE(CreateDirectSound(nullptr, 62880, RunChannels(1), 100));
  ReleaseDirectSound();
  EXPECT_FALSE(Script.playing) << "closing the stream ends its playing";
  EXPECT_EQ(Script.closed, 2) << "the stream and the device";
  EXPECT_EQ(DirectSound, nullptr);
  EXPECT_EQ(SecondaryBuffer, nullptr);
  EXPECT_NE(IntermediateBuffer, nullptr) << "the intermediate buffer lives on";
  ReleaseDirectSound();
  EXPECT_EQ(Script.closed, 2) << "nothing is closed twice";
}

TEST_F(OutputTest, ClearingCoversTheLengthTheDeviceReports) {
  Script.sizeBytes = 100;
  ASSERT_TRUE(CreateDirectSound(nullptr, 62880, RunChannels(1), 100));
  EXPECT_EQ(std::vector<uint8_t>(Script.memoryAtPlay.begin(), Script.memoryAtPlay.begin() + 100),
            std::vector<uint8_t>(100, 0));
  EXPECT_EQ(Script.memoryAtPlay[100], 0xA5);
}

struct ClearCase {
  const char* name;
  std::deque<SoundStatus> locks;
  std::deque<SoundStatus> restores;
  int restored;  // restores asked for
  bool cleared;
};

TEST_F(OutputTest, LostBufferIsRestoredAndLockedAgainBeforePlaying) {
  const ClearCase cases[] = {
      {"lost twice, then locked", {SoundStatus::Lost, SoundStatus::Lost}, {SoundStatus::Ok, SoundStatus::Ok}, 2,
       true},
      {"lost, restore fails", {SoundStatus::Lost}, {SoundStatus::Failed}, 1, false},
      {"lost, restored with a remark, then locked", {SoundStatus::Lost}, {SoundStatus::Remarked}, 1, true},
      {"lost, restored, then another failure", {SoundStatus::Lost, SoundStatus::Failed}, {SoundStatus::Ok}, 1,
       false},
      {"a failed lock", {SoundStatus::Failed}, {}, 0, false},
      {"a lock with a remark is no success either", {SoundStatus::Remarked}, {}, 0, false},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseScriptedSound();
    Script.locks = c.locks;
    Script.restores = c.restores;
    CapturedOutput out;
    ASSERT_TRUE(CreateDirectSound(nullptr, 62880, RunChannels(1), 100)) << "clearing never fails the setup";
    EXPECT_EQ(out.Text(), "");
    EXPECT_TRUE(Script.playing) << "playing begins all the same";
    EXPECT_EQ(Script.restoreCount, c.restored);
    EXPECT_EQ(Script.memoryAtPlay, std::vector<uint8_t>(12576, c.cleared ? 0x00 : 0xA5));
    ReleaseDirectSound();
  }
}

struct FailCase {
  const char* step;
  void (*arrange)();
  const char* message;
  bool streamAsked;
};

TEST_F(OutputTest, EachFailingStepPrintsItsOneMessageAndStops) {
  const FailCase cases[] = {
      {"open", [] { Script.open = SoundStatus::NoDevice; }, "CreateDirectSound - DirectSoundCreate failed..\n",
       false},
      {"priority", [] { Script.priority = SoundStatus::Failed; },
       "Error: DirectSound->SetCooperativeLevel failed miserably..\n", false},
      {"intermediate buffer", [] { OutputSeam.AllocateIntermediateBuffer = [](size_t) -> void* { return nullptr; }; },
       "CreateDirectSound - Failed to allocate intermediate buffer..\n", false},
      {"mix", [] { Script.mix = SoundStatus::Failed; },
       "CreateDirectSound - CreateSoundBuffer failed trying to create the PrimaryBuffer..\n", false},
      {"mix format", [] { Script.setFormat = SoundStatus::BadFormat; },
       "CreateDirectSound - Primary Buffer SetFormat failed..\n", false},
      {"stream", [] { Script.stream = SoundStatus::Failed; },
       "CreateDirectSound - CreateSoundBuffer failed trying to create the SecondaryBuffer..\n", true},
      {"stream, neither mixed by the device nor in software",
       [] {
         Script.deviceMixedStream = SoundStatus::Failed;
         Script.stream = SoundStatus::Failed;
       },
       "CreateDirectSound - CreateSoundBuffer failed trying to create the SecondaryBuffer..\n", true},
      {"play", [] { Script.play = SoundStatus::Failed; },
       "CreateDirectSound - Failed to start the secondary buffer playing..\n", true},
      {"play with a remark", [] { Script.play = SoundStatus::Remarked; },
       "CreateDirectSound - Failed to start the secondary buffer playing..\n", true},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.step);
    UseScriptedSound();
    OutputSeam.AllocateIntermediateBuffer = std::malloc;
    c.arrange();
    {
      CapturedOutput out;
      EXPECT_FALSE(CreateDirectSound(nullptr, 62880, RunChannels(1), 100));
      EXPECT_EQ(out.Text(), c.message);
    }
    EXPECT_FALSE(Script.playing) << "nothing plays";
    EXPECT_EQ(Script.streamRequests.empty(), !c.streamAsked) << "nothing runs after the failing step";
    EXPECT_EQ(Script.closed, 0) << "what was made is left for the process end";
    OutputSeam.AllocateIntermediateBuffer = std::malloc;
    ReleaseDirectSound();
  }
}

TEST_F(OutputTest, NoStreamWhenTheDeviceGivesNone) {
  Script.deviceMixedStream = SoundStatus::Failed;
  Script.stream = SoundStatus::Failed;
  ASSERT_FALSE(CreateDirectSound(nullptr, 62880, RunChannels(1), 100));
  EXPECT_EQ(SecondaryBuffer, nullptr);
  TimingPass();
  EXPECT_EQ(RingWriteTotal.load(), 0u);
}

TEST_F(OutputTest, TheMixIsClosedBeforeTheSetFormatMessage) {
  Script.setFormat = SoundStatus::BadFormat;
  CapturedOutput out;
  ASSERT_FALSE(CreateDirectSound(nullptr, 62880, RunChannels(2), 100));
  EXPECT_EQ(Script.printedAtMixClose, 0) << "closed before anything was printed";
  EXPECT_EQ(out.Text(), "CreateDirectSound - Primary Buffer SetFormat failed..\n");
}

// --- One pass ----------------------------------------------------------------

TEST_F(OutputTest, FirstPassStartsAtTheFirstWritePositionAndFillsNearlyTheWholeBuffer) {
  Open(62880, 1, 100);
  // The write position is taken once, before the play position is asked.
  Script.positions = {{SoundStatus::Ok, 999, 40}, {SoundStatus::Ok, 30, 44}};
  TimingPass();
  EXPECT_EQ(Script.received, Bytes(FakeRun(0, 6283))) << "from 40 round to 30: 12566 bytes";
  EXPECT_EQ(AsSamples(Script.memory.data() + 40, 6268), FakeRun(0, 6268));
  EXPECT_EQ(AsSamples(Script.memory.data(), 15), FakeRun(6268, 15));
  EXPECT_EQ(WriteCursor, 30u);
  EXPECT_EQ(RingWriteTotal.load(), 6283u);
  EXPECT_EQ(RingSamples(0, 6283), FakeRun(0, 6283));
  EXPECT_EQ(EventIsSet(RingBufferEvent), false) << "less than a tenth of the ring waits";

  TimingPass();  // the device has not moved: nothing to do
  EXPECT_EQ(Script.received.size(), 2u * 6283);
  EXPECT_EQ(WriteCursor, 30u);
}

// The disk stream thread is woken only once a tenth of the ring waits
// (26,214 of its 262,144 samples here): passes of 1000 samples set the event
// on the 27th, and after the thread has read them, a pass sets it no more.
TEST_F(OutputTest, TheDiskStreamThreadIsWokenOnceATenthOfTheRingWaits) {
  Open(62880, 1, 100);
  uint32_t cursor = 0;
  auto pass = [&] {
    const uint32_t play = (cursor + 2000) % StreamBufferBytes;
    PassFrom(cursor, play);
    cursor = play;
  };
  for (int n = 1; n <= 26; n++) {
    pass();
    ASSERT_FALSE(EventIsSet(RingBufferEvent)) << "pass " << n;
  }
  pass();
  EXPECT_EQ(RingWriteTotal.load(), 27000u);
  EXPECT_TRUE(EventIsSet(RingBufferEvent)) << "27,000 samples wait";
  WaitForEvent(RingBufferEvent);
  RingReadTotal.store(RingWriteTotal.load());  // as the woken thread drains
  pass();
  EXPECT_FALSE(EventIsSet(RingBufferEvent)) << "1000 samples wait again";
}

struct DistanceCase {
  int32_t channels;
  uint32_t writeCursor, play;
  uint32_t samples;  // heard and into the ring
};

TEST_F(OutputTest, LessThanSixteenBytesToFillIsNoPass) {
  const DistanceCase cases[] = {
      {1, 100, 100, 0},   // equal: distance 0
      {1, 100, 115, 0},   // 15 bytes
      {1, 100, 116, 8},   // 16 bytes: 8 frames
      {2, 100, 115, 0},
      {2, 100, 116, 8},   // 16 bytes: 4 frames of 2
      {1, 12570, 9, 0},   // 15 bytes across the end
      {1, 12570, 10, 8},  // 16 bytes across the end
  };
  for (const DistanceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " ch, " << c.writeCursor << " -> " << c.play);
    UseScriptedSound();
    ResetFakeRender();
    RingWriteTotal.store(0);
    CreateAutoResetEvent(RingBufferEvent);
    Open(62880, c.channels, 100);
    PassFrom(c.writeCursor, c.play);
    EXPECT_EQ(Script.received, Bytes(FakeRun(0, c.samples)));
    EXPECT_EQ(RingWriteTotal.load(), c.samples);
    EXPECT_EQ(FakeSamplesRendered, c.samples);
    EXPECT_FALSE(EventIsSet(RingBufferEvent)) << "a few samples wake nobody";
    EXPECT_EQ(WriteCursor, c.samples ? c.play : c.writeCursor);
    ReleaseDirectSound();
  }
}

TEST_F(OutputTest, WrapFillsTheEndThenTheStartInThatOrder) {
  Open(62880, 1, 100);
  RingWriteTotal.store(1000);
  RingClaimTotal.store(1000);
  PassFrom(12000, 500);
  EXPECT_EQ(Script.received, Bytes(FakeRun(0, 538))) << "576 bytes to the end, 500 from the start";
  EXPECT_EQ(WriteCursor, 500u);
  EXPECT_EQ(RingWriteTotal.load(), 1538u);
  // Region 1's 288 samples first, then region 2's 250.
  EXPECT_EQ(AsSamples(Script.memory.data() + 12000, 288), FakeRun(0, 288));
  EXPECT_EQ(AsSamples(Script.memory.data(), 250), FakeRun(288, 250));
  EXPECT_EQ(RingSamples(1000, 538), FakeRun(0, 538));
  EXPECT_EQ(Script.memory[500], 0) << "nothing past the play position";
}

TEST_F(OutputTest, LostBufferIsRestoredAndRefilledOnALaterPass) {
  Open(62880, 1, 100);
  Script.locks = {SoundStatus::Lost};
  PassFrom(200, 1200);
  EXPECT_EQ(Script.restoreCount, 1) << "restored at once";
  EXPECT_TRUE(Script.received.empty());
  EXPECT_EQ(FakeSamplesRendered, 0);
  EXPECT_EQ(RingWriteTotal.load(), 0u);
  EXPECT_EQ(WriteCursor, 200u);
  EXPECT_EQ(EventIsSet(RingBufferEvent), false);

  TimingPass();  // the next pass goes on from the same place
  EXPECT_EQ(Script.received, Bytes(FakeRun(0, 500)));
  EXPECT_EQ(AsSamples(Script.memory.data() + 200, 500), FakeRun(0, 500));
  EXPECT_EQ(RingWriteTotal.load(), 500u);
  EXPECT_EQ(WriteCursor, 1200u);
}

TEST_F(OutputTest, FailedLockOrPositionQueryEndsThePassUntouched) {
  Open(62880, 1, 100);
  for (SoundStatus lock : {SoundStatus::Failed, SoundStatus::Remarked}) {
    Script.locks = {lock};
    PassFrom(200, 1200);
  }
  Script.positions = {{SoundStatus::Failed, 1200, 0}};
  TimingPass();

  EXPECT_EQ(Script.restoreCount, 0) << "only a lost buffer is restored";
  EXPECT_TRUE(Script.received.empty());
  EXPECT_EQ(FakeSamplesRendered, 0);
  EXPECT_EQ(RingWriteTotal.load(), 0u);
  EXPECT_EQ(WriteCursor, 200u);
  EXPECT_EQ(EventIsSet(RingBufferEvent), false);
}

TEST_F(OutputTest, NoBufferNoPass) {
  Open(62880, 1, 100);
  ReleaseDirectSound();
  const int asked = Script.positionCalls.load();
  TimingPass();
  EXPECT_EQ(Script.positionCalls.load(), asked) << "the closed stream is not asked";
  EXPECT_EQ(FakeSamplesRendered, 0);
  EXPECT_FALSE(WriteCursorCaptured);
}

TEST_F(OutputTest, RegionsOfBrokenFramesGetTheirWholeFramesOnly) {
  Open(62880, 2, 100);  // 25152 bytes, frames of 4
  std::fill(Script.memory.begin(), Script.memory.end(), 0xEE);
  PassFrom(25146, 13);  // region 1: 6 bytes (1 frame + 2), region 2: 13 bytes (3 frames + 1)
  // The device is given the whole locked lengths, leftovers as they were.
  std::vector<uint8_t> heard = Bytes(FakeRun(0, 2));
  heard.insert(heard.end(), {0xEE, 0xEE});
  const std::vector<uint8_t> second = Bytes(FakeRun(2, 6));
  heard.insert(heard.end(), second.begin(), second.end());
  heard.push_back(0xEE);
  EXPECT_EQ(Script.received, heard);
  EXPECT_EQ(RingWriteTotal.load(), 8u);
  EXPECT_EQ(AsSamples(Script.memory.data() + 25146, 2), FakeRun(0, 2));
  EXPECT_EQ(AsSamples(Script.memory.data(), 6), FakeRun(2, 6));
  EXPECT_EQ(Script.memory[25150], 0xEE) << "the bytes left over keep what they held";
  EXPECT_EQ(Script.memory[25151], 0xEE);
  EXPECT_EQ(Script.memory[12], 0xEE);
  EXPECT_EQ(WriteCursor, 13u) << "the cursor moves by the whole locked length";
  EXPECT_EQ(RingSamples(0, 8), FakeRun(0, 8));
}

TEST_F(OutputTest, TheRingGetsExactlyWhatTheDeviceGot) {
  for (int32_t channels : {1, 2}) {
    SCOPED_TRACE(testing::Message() << channels << " channels");
    UseScriptedSound();
    ResetFakeRender();
    RingWriteTotal.store(0);
    RingClaimTotal.store(0);
    Open(22050, channels, 33);
    const uint32_t bytes = StreamBufferBytes;
    const uint32_t frame = 2 * channels;
    // The device plays on by uneven steps of whole frames, across the end
    // of the buffer many times.
    // The first pass asks twice: the write position, then the play position.
    std::deque<ScriptedPosition> positions = {{SoundStatus::Ok, 0, 3 * frame}, {SoundStatus::Ok, 0, 0}};
    uint32_t play = 0;
    uint64_t expectedBytes = bytes - 3 * frame;
    for (int pass = 0; pass < 200; ++pass) {
      const uint32_t step = ((pass * 7919) % 97 + 8) * frame;
      play = (play + step) % bytes;
      positions.push_back({SoundStatus::Ok, play, 0});
      expectedBytes += step;
    }
    Script.positions = positions;
    for (int pass = 0; pass < 201; ++pass) TimingPass();

    ASSERT_EQ(Script.received.size(), expectedBytes) << "every byte played once, none lost";
    const uint32_t samples = static_cast<uint32_t>(Script.received.size() / 2);
    EXPECT_EQ(RingWriteTotal.load(), samples);
    EXPECT_EQ(AsSamples(Script.received.data(), samples), RingSamples(0, samples));
    EXPECT_EQ(RingSamples(0, samples), FakeRun(0, samples));
    ReleaseDirectSound();
  }
}

// --- Timed runs and fatal ends ------------------------------------------------

TEST_F(OutputTest, TimedRunStopsTheRingOnItsExactFrame) {
  Open(62880, 1, 100);
  TimedRunFrames = 300;
  PassFrom(12000, 500);  // 288 frames, then 250 of which 12 are left to render
  EXPECT_TRUE(TimedRunEnded.load());
  EXPECT_EQ(RingWriteTotal.load(), 300u);
  EXPECT_EQ(FakeSamplesRendered, 300);
  EXPECT_EQ(AsSamples(Script.memory.data(), 12), FakeRun(288, 12));
  EXPECT_EQ(AsSamples(Script.memory.data() + 24, 238), std::vector<int16_t>(238, 0)) << "silence after the end";
  std::vector<int16_t> heard = FakeRun(0, 300);
  heard.resize(538, 0);
  EXPECT_EQ(Script.received, Bytes(heard)) << "the run's frames, then silence";

  Script.positions = {{SoundStatus::Ok, 3000, 0}};
  TimingPass();
  EXPECT_EQ(Script.received.size(), 2u * 538 + 2500) << "the device goes on hearing";
  EXPECT_EQ(std::vector<uint8_t>(Script.received.begin() + 2 * 538, Script.received.end()),
            std::vector<uint8_t>(2500, 0));
  EXPECT_EQ(RingWriteTotal.load(), 300u);
  EXPECT_EQ(FakeSamplesRendered, 300);
  EXPECT_EQ(WriteCursor, 3000u) << "the device still takes its silence";
}

TEST_F(OutputTest, TimedRunEndingOnARegionBoundary) {
  Open(62880, 2, 100);
  TimedRunFrames = 100;
  PassFrom(0, 400);
  EXPECT_TRUE(TimedRunEnded.load());
  EXPECT_EQ(RingWriteTotal.load(), 200u);
  EXPECT_EQ(Script.received, Bytes(FakeRun(0, 200)));
  TimedRunFrames = 0;
}

TEST_F(OutputTest, FatalEndInsideARenderDeliversWhatItHadWritten) {
  Open(62880, 2, 100);
  PassFrom(25000, 1000);  // region 1: 38 frames, region 2: 250 frames
  const uint32_t before = RingWriteTotal.load();
  ASSERT_EQ(before, 2u * 288);
  FakeFatalAtFrame = 288 + 38 + 100;  // the next pass dies in its second region
  WriteCursor = 25000;
  Script.positions = {{SoundStatus::Ok, 1000, 0}};
  EXPECT_THROW(TimingPass(), FakeFatalEnd);
  EXPECT_EQ(RingWriteTotal.load(), before + 2 * (38 + 100));
  EXPECT_EQ(RingSamples(0, before + 2 * (38 + 100)), FakeRun(0, before + 2 * (38 + 100)));
  EXPECT_EQ(FramesDelivered, 288 + 38 + 100);
  DeliverPartialRender();  // nothing twice
  EXPECT_EQ(RingWriteTotal.load(), before + 2 * (38 + 100));
}

// --- The thread body ------------------------------------------------------------

TEST_F(OutputTest, StopDuringAPassLetsThePassFinish) {
  Open(62880, 1, 100);
  WriteCursorCaptured = true;
  WriteCursor = 0;
  Script.positions = {{SoundStatus::Ok, 2000, 0}};
  TimingSleepMs = 0;
  TimingThreadRun.store(true);
  FakeRenderHook = [] { TimingThreadRun.store(false); };
  EXPECT_EQ(TimingThreadProc(), 0);
  EXPECT_EQ(Script.positionCalls.load(), 1) << "one pass only";
  EXPECT_EQ(Script.received, Bytes(FakeRun(0, 1000)));
  EXPECT_EQ(RingWriteTotal.load(), 1000u);
  EXPECT_EQ(EventIsSet(RingBufferEvent), false) << "1000 samples wait: the stop, not the pass, wakes the disk thread";
}

TEST_F(OutputTest, ThreadBodyWithoutTheRunFlagDoesNoPass) {
  Open(62880, 1, 100);
  TimingThreadRun.store(false);
  EXPECT_EQ(TimingThreadProc(), 0);
  EXPECT_EQ(Script.positionCalls.load(), 0);
  EXPECT_EQ(FakeSamplesRendered, 0);
}

// --- The clock device ----------------------------------------------------------

class ClockDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseRealSound();
    ResetFakeRender();
    ASSERT_TRUE(CreateRing(2, 62880));
    ASSERT_TRUE(CreateAutoResetEvent(RingBufferEvent));
  }
  void TearDown() override {
    ReleaseDirectSound();
    FreeRing();
  }
  static uint32_t Distance(uint32_t from, uint32_t to) {
    return from > to ? StreamBufferBytes - from + to : to - from;
  }
};

TEST_F(ClockDeviceTest, PlaysAtTheSampleRateByTheClock) {
  ASSERT_TRUE(CreateDirectSound("null", 8000, RunChannels(2), 500));  // 16000 bytes
  uint32_t play = 0;
  uint32_t write = 0;
  SecondaryBuffer->Positions(&play, &write);
  EXPECT_EQ(Distance(write, play), 16000u - 4) << "a fresh buffer offers all but one frame";

  const auto start = std::chrono::steady_clock::now();
  TimingPass();
  EXPECT_EQ(RingWriteTotal.load(), 2u * 3999);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  SecondaryBuffer->Positions(&play, &write);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint32_t played = Distance(WriteCursor, play) / 4;
  EXPECT_GE(played, 800u) << "at least the 100 ms slept";
  EXPECT_LE(played, elapsed * 8000 + 1) << "never ahead of the clock";
}

TEST_F(ClockDeviceTest, AnUnderrunIsCountedAndTheBufferOffersItselfWhole) {
  ASSERT_TRUE(CreateDirectSound("null", 8000, RunChannels(1), 20));  // 320 bytes, 20 ms
  TimingPass();
  const uint32_t underruns = SoundUnderruns.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  uint32_t play = 0;
  SecondaryBuffer->Positions(&play, nullptr);
  EXPECT_EQ(SoundUnderruns.load(), underruns + 1);
  EXPECT_EQ(Distance(WriteCursor, play), 320u - 2) << "everything was played";
}

TEST_F(ClockDeviceTest, RefusesWhatItCannotPlay) {
  PlaybackDevice* device = nullptr;
  ASSERT_EQ(OpenPlaybackDevice("null", &device), SoundStatus::Ok);
  StreamBuffer* stream = nullptr;
  const StreamRequest refused[] = {
      {{3, 8000}, 1200, false},  // three channels
      {{1, 0}, 800, false},      // no rate
      {{1, 8000}, 801, false},   // no whole frames
      {{2, 8000}, 802, false},
      {{1, 8000}, 0, false},     // no buffer
  };
  for (const StreamRequest& r : refused) {
    EXPECT_FALSE(Succeeded(device->OpenStream(r, &stream))) << r.format.channels << " ch, " << r.bytes << " bytes";
    EXPECT_EQ(stream, nullptr);
  }
  ASSERT_EQ(device->OpenStream({{1, 8000}, 800, false}, &stream), SoundStatus::Ok);
  EXPECT_EQ(stream->Play(), SoundStatus::Ok);
  LockedRegions regions;
  EXPECT_EQ(stream->Lock(800, 1, &regions), SoundStatus::BadRequest);
  EXPECT_EQ(stream->Lock(0, 801, &regions), SoundStatus::BadRequest);
  EXPECT_EQ(stream->Lock(0, 0, &regions), SoundStatus::BadRequest);
  ASSERT_EQ(stream->Lock(700, 200, &regions), SoundStatus::Ok);
  EXPECT_EQ(regions.firstBytes, 100u);
  EXPECT_EQ(regions.secondBytes, 100u);
  EXPECT_EQ(static_cast<uint8_t*>(regions.first) - static_cast<uint8_t*>(regions.second), 700);
  stream->Unlock(regions);
  stream->Close();
  device->Close();
}

}  // namespace
