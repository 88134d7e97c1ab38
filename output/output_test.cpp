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

  // A device that plays, with the calls of its setup forgotten.
  void Open(int32_t rate, int32_t channels, int32_t latencyMs) {
    ASSERT_TRUE(CreateDirectSound(nullptr, rate, channels, latencyMs));
    Script.calls.clear();
    Script.printedBefore.clear();
    Script.lockCount = 0;
  }

  // Skips the first pass's capture: the pass starts at writeCursor.
  void PassFrom(uint32_t writeCursor, uint32_t play) {
    WriteCursorCaptured = true;
    WriteCursor = writeCursor;
    Script.positions = {{SoundOk, play, 0}};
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

TEST_F(OutputTest, SetupRunsItsStepsInOrderAndPlaysSilence) {
  CapturedOutput out;
  ASSERT_TRUE(CreateDirectSound(nullptr, 62880, 1, 100));
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(Script.deviceName, "(none)");
  const std::vector<std::string> expected = {
      "DirectSoundCreate",          "SetCooperativeLevel(desktop,2)", "CreateSoundBuffer(primary)",
      "SetFormat",                  "Release(primary)",               "CreateSoundBuffer(secondary)",
      "GetCaps(20,0,0)",            "Lock(0,12576,0)",                "Unlock(12576,0)",
      "Play(0,0,1)"};
  EXPECT_EQ(Script.calls, expected);
  EXPECT_EQ(Channels, 1u);
  EXPECT_EQ(StreamBufferBytes, 12576u);
  EXPECT_EQ(Script.memory, std::vector<uint8_t>(12576, 0)) << "silence before playing";
  ASSERT_NE(IntermediateBuffer, nullptr);
  EXPECT_EQ(AsSamples(reinterpret_cast<uint8_t*>(IntermediateBuffer), 6288), std::vector<int16_t>(6288, 0));

  ReleaseDirectSound();
  EXPECT_EQ(Script.calls.back(), "Release(device)");
  EXPECT_EQ(Script.calls[Script.calls.size() - 2], "Release(secondary)");
  EXPECT_EQ(DirectSound, nullptr);
  EXPECT_EQ(SecondaryBuffer, nullptr);
  EXPECT_NE(IntermediateBuffer, nullptr) << "the intermediate buffer lives on";
  ReleaseDirectSound();
  EXPECT_EQ(Script.Count("Release(device)"), 1) << "nothing is released twice";
}

TEST_F(OutputTest, TheDeviceNameIsPassedUnchanged) {
  ASSERT_TRUE(CreateDirectSound("hw:3,1", 62880, 1, 100));
  EXPECT_EQ(Script.deviceName, "hw:3,1");
}

struct FormatCase {
  int32_t rate, channels, latencyMs;
  uint32_t bytes;
};

TEST_F(OutputTest, PrimaryIsAlwaysStereoAndSecondaryHasTheRunsFormat) {
  const FormatCase cases[] = {
      {62880, 1, 100, 12576}, {62880, 2, 100, 25152}, {22050, 1, 33, 1454},
      {22050, 2, 33, 2908},   {1234, 2, 17, 80},      {1000, 1, 10, 20},
      {192000, 2, 2000, 1536000}};
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.latencyMs << " ms");
    UseScriptedSound();
    ASSERT_TRUE(CreateDirectSound(nullptr, c.rate, c.channels, c.latencyMs));
    const uint32_t rate = static_cast<uint32_t>(c.rate);
    const uint16_t block = static_cast<uint16_t>(2 * c.channels);

    EXPECT_EQ(Script.primaryDesc.dwSize, 20u);
    EXPECT_EQ(Script.primaryDesc.dwFlags, 1u);
    EXPECT_EQ(Script.primaryDesc.dwBufferBytes, 0u);
    EXPECT_EQ(Script.primaryDesc.dwReserved, 0u);
    EXPECT_EQ(Script.primaryDesc.lpwfxFormat, nullptr);
    const WaveFormat& p = Script.primaryFormat;
    EXPECT_EQ(p.wFormatTag, 1);
    EXPECT_EQ(p.nChannels, 2);
    EXPECT_EQ(p.nSamplesPerSec, rate);
    EXPECT_EQ(p.nAvgBytesPerSec, rate * 4);
    EXPECT_EQ(p.nBlockAlign, 4);
    EXPECT_EQ(p.wBitsPerSample, 16);
    EXPECT_EQ(p.cbSize, 0);

    EXPECT_EQ(Script.secondaryDesc.dwSize, 20u);
    EXPECT_EQ(Script.secondaryDesc.dwFlags, 0x18004u);
    EXPECT_EQ(Script.secondaryDesc.dwBufferBytes, c.bytes);
    EXPECT_EQ(Script.secondaryDesc.dwReserved, 0u);
    ASSERT_TRUE(Script.secondaryHadFormat);
    const WaveFormat& s = Script.secondaryFormat;
    EXPECT_EQ(s.wFormatTag, 1);
    EXPECT_EQ(s.nChannels, c.channels);
    EXPECT_EQ(s.nSamplesPerSec, rate);
    EXPECT_EQ(s.nAvgBytesPerSec, rate * block);
    EXPECT_EQ(s.nBlockAlign, block);
    EXPECT_EQ(s.wBitsPerSample, 16);
    EXPECT_EQ(s.cbSize, 0);
    EXPECT_EQ(StreamBufferBytes, c.bytes);
    EXPECT_EQ(Script.memory, std::vector<uint8_t>(c.bytes, 0));
    ReleaseDirectSound();
  }
}

TEST_F(OutputTest, ClearingCoversTheLengthTheDeviceReports) {
  Script.capsBytes = 100;
  ASSERT_TRUE(CreateDirectSound(nullptr, 62880, 1, 100));
  ASSERT_GE(Script.Find("Lock("), 0);
  EXPECT_EQ(Script.Find("Lock("), Script.Find("Lock(0,100,0)"));
  EXPECT_EQ(std::vector<uint8_t>(Script.memory.begin(), Script.memory.begin() + 100), std::vector<uint8_t>(100, 0));
  EXPECT_EQ(Script.memory[100], 0xA5);
}

struct ClearCase {
  const char* name;
  std::deque<SoundResult> locks;
  std::deque<SoundResult> restores;
  std::vector<std::string> calls;  // from the first Lock to Play
  bool cleared;
};

TEST_F(OutputTest, LostBufferIsRestoredAndLockedAgainBeforePlaying) {
  const ClearCase cases[] = {
      {"lost twice, then locked", {SoundBufferLost, SoundBufferLost}, {SoundOk, SoundOk},
       {"Lock(0,12576,0)", "Restore", "Lock(0,12576,0)", "Restore", "Lock(0,12576,0)", "Unlock(12576,0)",
        "Play(0,0,1)"},
       true},
      {"lost, restore fails", {SoundBufferLost}, {SoundFailed},
       {"Lock(0,12576,0)", "Restore", "Play(0,0,1)"}, false},
      {"lost, restored, then another failure", {SoundBufferLost, SoundFailed}, {SoundOk},
       {"Lock(0,12576,0)", "Restore", "Lock(0,12576,0)", "Play(0,0,1)"}, false},
      {"a failed lock", {SoundFailed}, {}, {"Lock(0,12576,0)", "Play(0,0,1)"}, false},
      {"a positive result is no success either", {1}, {}, {"Lock(0,12576,0)", "Play(0,0,1)"}, false},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseScriptedSound();
    Script.locks = c.locks;
    Script.restores = c.restores;
    CapturedOutput out;
    ASSERT_TRUE(CreateDirectSound(nullptr, 62880, 1, 100)) << "clearing never fails the setup";
    EXPECT_EQ(out.Text(), "");
    std::vector<std::string> tail(Script.calls.begin() + Script.Find("Lock("), Script.calls.end());
    EXPECT_EQ(tail, c.calls);
    EXPECT_EQ(Script.memory, std::vector<uint8_t>(12576, c.cleared ? 0x00 : 0xA5));
    ReleaseDirectSound();
  }
}

struct FailCase {
  const char* step;
  void (*arrange)();
  const char* message;
  const char* lastCall;
};

TEST_F(OutputTest, EachFailingStepPrintsItsOneMessageAndStops) {
  const FailCase cases[] = {
      {"open", [] { Script.create = SoundNoDriver; }, "CreateDirectSound - DirectSoundCreate failed..\n",
       "DirectSoundCreate"},
      {"cooperative level", [] { Script.cooperativeLevel = SoundFailed; },
       "Error: DirectSound->SetCooperativeLevel failed miserably..\n", "SetCooperativeLevel(desktop,2)"},
      {"intermediate buffer", [] { OutputSeam.AllocateIntermediateBuffer = [](size_t) -> void* { return nullptr; }; },
       "CreateDirectSound - Failed to allocate intermediate buffer..\n", "SetCooperativeLevel(desktop,2)"},
      {"primary buffer", [] { Script.primary = SoundFailed; },
       "CreateDirectSound - CreateSoundBuffer failed trying to create the PrimaryBuffer..\n",
       "CreateSoundBuffer(primary)"},
      {"primary format", [] { Script.setFormat = SoundBadFormat; },
       "CreateDirectSound - Primary Buffer SetFormat failed..\n", "Release(primary)"},
      {"secondary buffer", [] { Script.secondary = SoundFailed; },
       "CreateDirectSound - CreateSoundBuffer failed trying to create the SecondaryBuffer..\n",
       "CreateSoundBuffer(secondary)"},
      {"play", [] { Script.play = SoundFailed; },
       "CreateDirectSound - Failed to start the secondary buffer playing..\n", "Play(0,0,1)"},
      {"play answering 1", [] { Script.play = 1; },
       "CreateDirectSound - Failed to start the secondary buffer playing..\n", "Play(0,0,1)"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.step);
    UseScriptedSound();
    OutputSeam.AllocateIntermediateBuffer = std::malloc;
    c.arrange();
    {
      CapturedOutput out;
      EXPECT_FALSE(CreateDirectSound(nullptr, 62880, 1, 100));
      EXPECT_EQ(out.Text(), c.message);
    }
    EXPECT_EQ(Script.calls.back(), c.lastCall) << "nothing runs after the failing step";
    EXPECT_EQ(Script.Count("Release(device)") + Script.Count("Release(secondary)"), 0)
        << "what was made is left for the process end";
    OutputSeam.AllocateIntermediateBuffer = std::malloc;
    ReleaseDirectSound();
  }
}

// The device is asked for a buffer it mixes itself first; where it has none
// to give (every Windows since Vista, Wine), the same buffer in software.
TEST_F(OutputTest, ASoftwareBufferWhenTheHardwareHasNone) {
  Script.hardwareSecondary = static_cast<SoundResult>(0x80004001);  // E_NOTIMPL, as Wine answers
  {
    CapturedOutput out;
    ASSERT_TRUE(CreateDirectSound(nullptr, 62880, 2, 100));
    EXPECT_EQ(out.Text(), "") << "a refused hardware buffer is no failure";
  }
  EXPECT_EQ(Script.secondaryFlags, (std::vector<uint32_t>{0x18004u, 0x18000u}));
  EXPECT_EQ(Script.Count("CreateSoundBuffer(secondary)"), 2);
  EXPECT_EQ(Script.secondaryDesc.dwBufferBytes, 25152u);
  EXPECT_EQ(Script.secondaryFormat.nChannels, 2u);
  EXPECT_EQ(Script.calls.back(), "Play(0,0,1)");
  ASSERT_NE(SecondaryBuffer, nullptr);
}

TEST_F(OutputTest, NeitherHardwareNorSoftwareBufferFailsWithItsOneMessage) {
  Script.hardwareSecondary = static_cast<SoundResult>(0x80004001);
  Script.secondary = SoundFailed;
  CapturedOutput out;
  EXPECT_FALSE(CreateDirectSound(nullptr, 62880, 1, 100));
  EXPECT_EQ(out.Text(), "CreateDirectSound - CreateSoundBuffer failed trying to create the SecondaryBuffer..\n");
  EXPECT_EQ(Script.secondaryFlags, (std::vector<uint32_t>{0x18004u, 0x18000u}));
  EXPECT_EQ(Script.calls.back(), "CreateSoundBuffer(secondary)");
  EXPECT_EQ(SecondaryBuffer, nullptr);
}

TEST_F(OutputTest, PrimaryBufferIsReleasedBeforeTheSetFormatMessage) {
  Script.setFormat = SoundBadFormat;
  CapturedOutput out;
  ASSERT_FALSE(CreateDirectSound(nullptr, 62880, 2, 100));
  const int release = Script.Find("Release(primary)");
  ASSERT_GE(release, 0);
  EXPECT_EQ(Script.printedBefore[release], 0) << "released before anything was printed";
  EXPECT_EQ(out.Text(), "CreateDirectSound - Primary Buffer SetFormat failed..\n");
}

// --- One pass ----------------------------------------------------------------

TEST_F(OutputTest, FirstPassTakesTheWritePositionOnceAndFillsNearlyTheWholeBuffer) {
  Open(62880, 1, 100);
  Script.positions = {{SoundOk, 999, 40}, {SoundOk, 30, 44}};
  TimingPass();
  const std::vector<std::string> expected = {"GetCurrentPosition(write)", "GetCurrentPosition(play,write)",
                                             "Lock(40,12566,0)", "Unlock(12536,30)"};
  EXPECT_EQ(Script.calls, expected);
  EXPECT_TRUE(WriteCursorCaptured);
  EXPECT_EQ(WriteCursor, 30u);
  EXPECT_EQ(RingWriteTotal.load(), 6283u);
  EXPECT_EQ(EventIsSet(RingBufferEvent), false) << "less than a tenth of the ring waits";

  Script.calls.clear();
  TimingPass();  // the device has not moved: nothing to do
  EXPECT_EQ(Script.calls, std::vector<std::string>{"GetCurrentPosition(play,write)"});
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
  uint32_t samples;  // into the ring; 0: no lock at all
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
    EXPECT_EQ(Script.lockCount, c.samples ? 1 : 0);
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
  EXPECT_EQ(Script.calls[1], "Lock(12000,1076,0)");
  EXPECT_EQ(Script.calls[2], "Unlock(576,500)");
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
  Script.locks = {SoundBufferLost};
  PassFrom(200, 1200);
  EXPECT_EQ(Script.calls, (std::vector<std::string>{"GetCurrentPosition(play,write)", "Lock(200,1000,0)", "Restore"}));
  EXPECT_EQ(FakeSamplesRendered, 0);
  EXPECT_EQ(RingWriteTotal.load(), 0u);
  EXPECT_EQ(WriteCursor, 200u);
  EXPECT_EQ(EventIsSet(RingBufferEvent), false);

  TimingPass();  // the next pass goes on from the same place
  EXPECT_EQ(Script.calls.back(), "Unlock(1000,0)");
  EXPECT_EQ(RingWriteTotal.load(), 500u);
  EXPECT_EQ(WriteCursor, 1200u);
}

TEST_F(OutputTest, FailedLockOrPositionQueryEndsThePassUntouched) {
  Open(62880, 1, 100);
  Script.locks = {SoundFailed};
  PassFrom(200, 1200);
  EXPECT_EQ(Script.calls, (std::vector<std::string>{"GetCurrentPosition(play,write)", "Lock(200,1000,0)"}));

  Script.calls.clear();
  Script.positions = {{SoundFailed, 1200, 0}};
  TimingPass();
  EXPECT_EQ(Script.calls, std::vector<std::string>{"GetCurrentPosition(play,write)"});

  EXPECT_EQ(FakeSamplesRendered, 0);
  EXPECT_EQ(RingWriteTotal.load(), 0u);
  EXPECT_EQ(WriteCursor, 200u);
  EXPECT_EQ(EventIsSet(RingBufferEvent), false);
}

TEST_F(OutputTest, NoBufferNoPass) {
  Open(62880, 1, 100);
  ReleaseDirectSound();
  Script.calls.clear();
  TimingPass();
  EXPECT_TRUE(Script.calls.empty());
  EXPECT_FALSE(WriteCursorCaptured);
}

TEST_F(OutputTest, RegionsOfBrokenFramesGetTheirWholeFramesOnly) {
  Open(62880, 2, 100);  // 25152 bytes, frames of 4
  std::fill(Script.memory.begin(), Script.memory.end(), 0xEE);
  PassFrom(25146, 13);  // region 1: 6 bytes (1 frame + 2), region 2: 13 bytes (3 frames + 1)
  EXPECT_EQ(Script.calls[2], "Unlock(6,13)");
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
    std::deque<ScriptedPosition> positions = {{SoundOk, 0, 3 * frame}, {SoundOk, 0, 0}};
    uint32_t play = 0;
    uint64_t expectedBytes = bytes - 3 * frame;
    for (int pass = 0; pass < 200; ++pass) {
      const uint32_t step = ((pass * 7919) % 97 + 8) * frame;
      play = (play + step) % bytes;
      positions.push_back({SoundOk, play, 0});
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

  Script.positions = {{SoundOk, 3000, 0}};
  TimingPass();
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
  TimedRunFrames = 0;
}

TEST_F(OutputTest, FatalEndInsideARenderDeliversWhatItHadWritten) {
  Open(62880, 2, 100);
  PassFrom(25000, 1000);  // region 1: 38 frames, region 2: 250 frames
  const uint32_t before = RingWriteTotal.load();
  ASSERT_EQ(before, 2u * 288);
  FakeFatalAtFrame = 288 + 38 + 100;  // the next pass dies in its second region
  WriteCursor = 25000;
  Script.positions = {{SoundOk, 1000, 0}};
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
  Script.positions = {{SoundOk, 2000, 0}};
  TimingSleepMs = 0;
  TimingThreadRun.store(true);
  FakeRenderHook = [] { TimingThreadRun.store(false); };
  EXPECT_EQ(TimingThreadProc(), 0);
  EXPECT_EQ(Script.Count("GetCurrentPosition(play,write)"), 1) << "one pass only";
  EXPECT_EQ(Script.calls.back(), "Unlock(2000,0)");
  EXPECT_EQ(RingWriteTotal.load(), 1000u);
  EXPECT_EQ(EventIsSet(RingBufferEvent), false) << "1000 samples wait: the stop, not the pass, wakes the disk thread";
}

TEST_F(OutputTest, ThreadBodyWithoutTheRunFlagDoesNoPass) {
  Open(62880, 1, 100);
  TimingThreadRun.store(false);
  EXPECT_EQ(TimingThreadProc(), 0);
  EXPECT_TRUE(Script.calls.empty());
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
  ASSERT_TRUE(CreateDirectSound("null", 8000, 2, 500));  // 16000 bytes
  uint32_t play = 0;
  uint32_t write = 0;
  SecondaryBuffer->GetCurrentPosition(&play, &write);
  EXPECT_EQ(Distance(write, play), 16000u - 4) << "a fresh buffer offers all but one frame";

  const auto start = std::chrono::steady_clock::now();
  TimingPass();
  EXPECT_EQ(RingWriteTotal.load(), 2u * 3999);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  SecondaryBuffer->GetCurrentPosition(&play, &write);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint32_t played = Distance(WriteCursor, play) / 4;
  EXPECT_GE(played, 800u) << "at least the 100 ms slept";
  EXPECT_LE(played, elapsed * 8000 + 1) << "never ahead of the clock";
}

TEST_F(ClockDeviceTest, AnUnderrunIsCountedAndTheBufferOffersItselfWhole) {
  ASSERT_TRUE(CreateDirectSound("null", 8000, 1, 20));  // 320 bytes, 20 ms
  TimingPass();
  const uint32_t underruns = SoundUnderruns.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  uint32_t play = 0;
  SecondaryBuffer->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(SoundUnderruns.load(), underruns + 1);
  EXPECT_EQ(Distance(WriteCursor, play), 320u - 2) << "everything was played";
}

TEST_F(ClockDeviceTest, RefusesWhatItCannotPlay) {
  SoundDevice* device = nullptr;
  ASSERT_EQ(DirectSoundCreate("null", &device, nullptr), SoundOk);
  WaveFormat eightBit{WaveFormatPcm, 1, 8000, 8000, 1, 8, 0};
  SoundBufferDesc desc{BufferDescSize, 0, 800, 0, &eightBit};
  SoundBuffer* buffer = nullptr;
  EXPECT_LT(device->CreateSoundBuffer(&desc, &buffer, nullptr), 0);
  WaveFormat mono{WaveFormatPcm, 1, 8000, 16000, 2, 16, 0};
  desc.lpwfxFormat = &mono;
  desc.dwBufferBytes = 801;  // no whole frames
  EXPECT_LT(device->CreateSoundBuffer(&desc, &buffer, nullptr), 0);
  desc.dwBufferBytes = 800;
  desc.dwSize = 36;
  EXPECT_LT(device->CreateSoundBuffer(&desc, &buffer, nullptr), 0);
  desc.dwSize = BufferDescSize;
  ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), SoundOk);
  EXPECT_LT(buffer->Play(0, 0, 0), 0) << "only looping play is offered";
  EXPECT_EQ(buffer->Play(0, 0, PlayLooping), SoundOk);
  void* r1;
  void* r2;
  uint32_t l1, l2;
  EXPECT_LT(buffer->Lock(800, 1, &r1, &l1, &r2, &l2, 0), 0);
  EXPECT_LT(buffer->Lock(0, 801, &r1, &l1, &r2, &l2, 0), 0);
  ASSERT_EQ(buffer->Lock(700, 200, &r1, &l1, &r2, &l2, 0), SoundOk);
  EXPECT_EQ(l1, 100u);
  EXPECT_EQ(l2, 100u);
  EXPECT_NE(r2, nullptr);
  buffer->Unlock(r1, l1, r2, l2);
  buffer->Release();
  device->Release();
}

}  // namespace
