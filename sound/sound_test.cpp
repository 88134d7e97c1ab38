#include "sound.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "console.h"
#include "cpu.h"
#include "settings.h"
#include "step.h"

namespace {

// Starts a run the way startup does: the settings and what they imply,
// counters at 0, processor reset.
void StartRun(bool stereo, double volume, int32_t rate = 62880, bool exact = false) {
  Settings = SettingsRecord{};
  Settings.Stereo = stereo;
  Settings.Volume = volume;
  Settings.SampleRate = rate;
  Settings.ExactPitch = exact;
  DeriveSettings(CpuCyclesPerSecond);
  Cpu.CyclePeriod = 0;
  ResetCpu(Cpu);
  SampleClock = 0;
  SampleClockSlack = 0;
}

// A program of raw bytes at 0xF000 with the reset vector pointing at it.
void LoadProgram(std::initializer_list<uint8_t> bytes) {
  std::memset(MemoryImage, 0, sizeof MemoryImage);
  std::copy(bytes.begin(), bytes.end(), MemoryImage + 0xF000);
  MemoryImage[0xFFFC] = 0x00;
  MemoryImage[0xFFFD] = 0xF0;
}

int64_t Elapsed() { return -Cpu.CycleCount; }

TEST(RenderSamples, NothingAskedNothingDone) {
  LoadProgram({0xEA, 0x4C, 0x00, 0xF0});  // NOP; JMP $F000
  for (int32_t frames : {0, -1, -1000}) {
    StartRun(false, 0.5);
    int16_t out[4] = {111, 111, 111, 111};
    EXPECT_EQ(RenderSamples(frames, out), 0);
    EXPECT_EQ(out[0], 111);
    EXPECT_EQ(SampleClock, 0);
    EXPECT_EQ(Elapsed(), 0);
  }
}

TEST(RenderSamples, SampleTimesWithAndWithoutExactPitch) {
  // Frame n is due at n x CyclesPerSample cycles; with "-exact", at the first
  // whole cycle at or after n x 1194720 / rate. Where the rate divides
  // 1194720 the two are the same.
  struct Case { int32_t rate; bool exact; };
  const Case cases[] = {
      {62880, false}, {62880, true}, {39824, true}, {119472, true},
      {44100, false}, {44100, true}, {48000, false}, {48000, true},
      {96000, true},  {120000, true}, {192000, true}, {1000, false}, {1000, true}, {22050, true},
  };
  LoadProgram({0xEA, 0x4C, 0x00, 0xF0});  // NOP; JMP $F000
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + (c.exact ? " exact" : ""));
    StartRun(false, 0.5, c.rate, c.exact);
    const int64_t step = CpuCyclesPerSecond / c.rate;
    int16_t out[1];
    // Three seconds, one frame a call: after frame n - 1 the clock shows
    // when frame n is due.
    for (int64_t n = 1; n <= 3 * int64_t{c.rate}; n++) {
      RenderSamples(1, out);
      const int64_t exactDue = (n * CpuCyclesPerSecond + c.rate - 1) / c.rate;
      const int64_t due = c.exact ? exactDue : n * step;
      ASSERT_EQ(-SampleClock, due) << "frame " << n;
      ASSERT_EQ(FramesRendered(), n);
    }
    // One second of frames: exactly one second of console time with
    // "-exact", short of it by the dropped remainder without.
    const int64_t threeSeconds = 3 * int64_t{CpuCyclesPerSecond};
    if (c.exact || CpuCyclesPerSecond % c.rate == 0) {
      EXPECT_EQ(-SampleClock, threeSeconds);
    } else {
      EXPECT_EQ(-SampleClock, 3 * c.rate * step);
      EXPECT_LT(-SampleClock, threeSeconds);
    }
  }
}

TEST(RenderSamples, FirstFrameComesBeforeTheFirstInstruction) {
  LoadProgram({0xA9, 0x0F, 0x85, 0x19, 0x4C, 0x00, 0xF0});  // LDA #15; STA AUDV0; JMP
  StartRun(false, 0.5);
  int16_t mono[1];
  EXPECT_EQ(RenderSamples(1, mono), 1);
  EXPECT_EQ(mono[0], -15 * 1023);
  EXPECT_EQ(SampleClock, -19);
  EXPECT_EQ(Elapsed(), 2);  // only the LDA ran

  StartRun(true, 0.5);
  int16_t stereo[2];
  EXPECT_EQ(RenderSamples(1, stereo), 1);
  EXPECT_EQ(stereo[0], -8 * 2047);
  EXPECT_EQ(stereo[1], -8 * 2047);
}

TEST(RenderSamples, FormulasForEachChannelLayout) {
  // Amplitude: 1023 at volume 0.5 in mono, 2047 in stereo; 2047 and 4095 at
  // volume 1; 511 and 1023 at 0.25.
  struct Case { uint8_t audv0, audv1; bool stereo; double volume; int left, right; };
  const Case cases[] = {
      {15, 0, false, 0.5, 0, 0},          {15, 15, false, 0.5, 15 * 1023, 0},
      {0, 0, false, 1.0, -15 * 2047, 0},  {15, 0, true, 0.5, 7 * 2047, -8 * 2047},
      {15, 15, true, 1.0, 7 * 4095, 7 * 4095}, {8, 3, true, 0.25, 0, -5 * 1023},
      {9, 4, false, 0.25, -2 * 511, 0},   {9, 4, false, 0, 0, 0},
      {9, 4, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    LoadProgram({0x4C, 0x00, 0xF0});  // JMP $F000: registers stay as set
    StartRun(c.stereo, c.volume);
    MemoryImage[0x19] = c.audv0;
    MemoryImage[0x1A] = c.audv1;
    int16_t out[2] = {1, 1};
    RenderSamples(1, out);
    EXPECT_EQ(out[0], c.left) << int(c.audv0) << "," << int(c.audv1) << " stereo " << c.stereo;
    if (c.stereo) {
      EXPECT_EQ(out[1], c.right);
    }
  }
}

TEST(RenderSamples, ToneRegistersDoNotReachTheOutput) {
  // LDA #$FF; STA AUDC0; STA AUDC1; STA AUDF0; STA AUDF1; JMP *
  LoadProgram({0xA9, 0xFF, 0x85, 0x15, 0x85, 0x16, 0x85, 0x17, 0x85, 0x18, 0x4C, 0x0A, 0xF0});
  StartRun(true, 1.0);
  int16_t out[40];
  RenderSamples(20, out);
  for (int16_t s : out) EXPECT_EQ(s, -8 * 4095);
}

TEST(RenderSamples, WsyncAcrossFourSampleTimesGivesFourEqualFrames) {
  // LDX #15; STA WSYNC; STX AUDV0; JMP *
  LoadProgram({0xA2, 0x0F, 0x85, 0x02, 0x86, 0x19, 0x4C, 0x06, 0xF0});
  StartRun(false, 1.0);
  int16_t out[8];
  RenderSamples(8, out);
  // Frame 0 before anything ran, frames 1..4 all due once WSYNC reached
  // cycle 76, then AUDV0 = 15 for the rest.
  const int expected[8] = {-15, -15, -15, -15, -15, 0, 0, 0};
  for (int i = 0; i < 8; i++) EXPECT_EQ(out[i], expected[i] * 2047) << "frame " << i;
}

TEST(RenderSamples, FramesStillDueWhenTheArrayIsFullOpenTheNextCall) {
  // LDX #15; STA WSYNC; STX AUDV0; JMP *
  LoadProgram({0xA2, 0x0F, 0x85, 0x02, 0x86, 0x19, 0x4C, 0x06, 0xF0});
  StartRun(false, 1.0);
  int16_t first[3];
  // LDX, then STA WSYNC makes frames 1..4 due; the array takes frames 1 and
  // 2, then one more instruction (STX AUDV0) runs before the call returns.
  EXPECT_EQ(RenderSamples(3, first), 3);
  EXPECT_EQ(Elapsed(), 79);
  EXPECT_EQ(SampleClock, -57);
  int16_t second[3];
  RenderSamples(3, second);
  // Frames 3 and 4 were due all along and now carry AUDV0 = 15; frame 5 is due
  // at cycle 95, after the JMP.
  EXPECT_EQ(second[0], 0);
  EXPECT_EQ(second[1], 0);
  EXPECT_EQ(second[2], 0);
  for (int16_t s : first) EXPECT_EQ(s, -15 * 2047);
}

// The assembled fixture's output, known in advance from its cycle counts.
int ExpectedAudv0(int64_t frame) { return frame < 5 ? 0 : ((frame - 5) / 4) % 2 == 0 ? 15 : 0; }
int ExpectedAudv1(int64_t frame) { return frame == 0 ? 0 : 7; }

bool LoadFixture() {
  std::string path = std::string(QUAVOX_ROM_DIR) + "/sound_fixture.bin";
  return LoadRom(path.c_str());
}

TEST(RenderSamples, AssembledSquareWaveSampleBySample) {
  ASSERT_TRUE(LoadFixture());
  StartRun(true, 0.25);
  // Odd block sizes, so that frames are carried across many calls.
  std::vector<int16_t> out;
  for (int32_t block : {1, 3, 7, 2, 64, 5, 1000, 11}) {
    std::vector<int16_t> part(block * 2);
    RenderSamples(block, part.data());
    out.insert(out.end(), part.begin(), part.end());
  }
  for (size_t frame = 0; frame < out.size() / 2; frame++) {
    ASSERT_EQ(out[2 * frame], 1023 * (ExpectedAudv0(frame) - 8)) << "left, frame " << frame;
    ASSERT_EQ(out[2 * frame + 1], 1023 * (ExpectedAudv1(frame) - 8)) << "right, frame " << frame;
  }
  EXPECT_EQ(FramesRendered(), int64_t(out.size() / 2));
}

// AUDV0 as the fixture leaves it at the first moment between instructions at
// which t cycles have elapsed. Line k (elapsed 76k+1 .. 76k+76) holds 15 when
// k is odd and 0 when even; the store that sets it ends at offset 5 of the
// line, or 8 on the odd lines from 3 on, which begin with the JMP back.
int Audv0At(int64_t t) {
  if (t <= 76) return 0;
  int64_t line = (t - 1) / 76, offset = t - 76 * line;
  int level = line % 2 ? 15 : 0, before = 15 - level;
  bool jumpsFirst = line % 2 == 1 && line >= 3;
  // Moments in the line: +2 (old level) and +5 (new), or after the JMP +3
  // and +5 (old) and +8 (new); a frame takes the first moment at or after it.
  int64_t lastOldMoment = jumpsFirst ? 5 : 2;
  return offset <= lastOldMoment ? before : level;
}

TEST(RenderSamples, MonoAtAnotherRateKeepsTheTimeline) {
  // At 44100 Hz a frame lasts 27 cycles (1194720 / 44100, rounded down), so
  // the frames fall at every offset within the lines.
  ASSERT_TRUE(LoadFixture());
  StartRun(false, 0.25, 44100);
  std::vector<int16_t> out(5000);
  RenderSamples(5000, out.data());
  for (int64_t frame = 0; frame < 5000; frame++) {
    int audv1 = frame == 0 ? 0 : 7;
    ASSERT_EQ(out[frame], 511 * (Audv0At(frame * 27) + audv1 - 15)) << "frame " << frame;
  }
}

}  // namespace
