// The pieces of the notes' log that stand alone: the waveform's period that
// the channel model gives for each mode, the tone's frequency at either
// clock, the nearest note's name and cents; and the queue of register
// writes, which hands a full queue over rather than lose a record.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio_write_log.h"
#include "bus.h"
#include "register_log.h"
#include "tia_audio.h"

namespace {

// The TIA's periods as its designers' notes give them, in passes of the
// divider: the 4-bit polynomial (15), the 5-bit one (31), the two chained
// (465), the 9-bit one (511), division by 2, 6, 31 and 93; nothing for the
// two modes that hold the output at 1.
TEST(RegisterLogTest, WaveformPeriodsOfEveryMode) {
  const int periods[16] = {0, 15, 465, 465, 2, 2, 31, 31, 511, 31, 31, 0, 6, 6, 93, 93};
  for (int audc = 0; audc < 16; audc++) EXPECT_EQ(TiaWaveformPeriod(uint8_t(audc)), periods[audc]) << audc;
}

TEST(RegisterLogTest, ToneFrequencies) {
  struct Case {
    int audc, audf;
    int32_t clock;
    double hz;
  };
  const Case cases[] = {
      {4, 0, 1194720, 15720.0},          // two ticks a line, two passes a period
      {4, 17, 1194720, 31440.0 / 36},    //
      {12, 19, 1194720, 262.0},          // 31,440 / 6 / 20
      {12, 19, 1185600, 31200.0 / 120},  // PAL's audio clock
      {1, 31, 1194720, 31440.0 / 15 / 32},
      {8, 4, 1194720, 31440.0 / 511 / 5},
      {0, 5, 1194720, 0},   // a DAC
      {11, 5, 1194720, 0},  // likewise
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ToneHz(uint8_t(c.audc), uint8_t(c.audf), c.clock), c.hz) << c.audc << " " << c.audf;
}

TEST(RegisterLogTest, NearestNotes) {
  struct Case {
    double hz;
    const char* name;
    int cents;
  };
  const Case cases[] = {
      {440.0, "A4", 0},   {261.6256, "C4", 0}, {277.1826, "C#4", 0}, {873.333, "A5", -13},
      {27.5, "A0", 0},    {16.3516, "C0", 0},  {15.4339, "B-1", 0},  {8.1758, "C-1", 0},
      {4.0879, "C-2", 0}, {450.0, "A4", 39},    {446.0, "A4", 23},    {15720.0, "B9", -9},
  };
  for (const Case& c : cases) {
    const NearestNote note = NoteOf(c.hz);
    EXPECT_STREQ(note.Name, c.name) << c.hz;
    EXPECT_EQ(note.Cents, c.cents) << c.hz;
  }
}

// A producer that fills the queue more than twice over, making room before
// each stretch as the renderer does before a render call, with a consumer
// that only runs when the queue says it has too little room, as an offline
// render's: every record arrives, in order.
std::vector<uint64_t> Taken;
void TakeEverything() {
  uint64_t records[1000];
  for (size_t n; (n = TakeAudioWrites(records, 1000)) > 0;) Taken.insert(Taken.end(), records, records + n);
}

TEST(RegisterLogTest, AFullQueueIsHandedOverNotDropped) {
  ASSERT_TRUE(StartAudioWriteLog(0));
  void (*const before)() = AudioWriteQueueFull;
  AudioWriteQueueFull = TakeEverything;
  Taken.clear();
  const int64_t stretch = 2000000;  // cycles: a render call's worth, at most
  int64_t written = 0;
  for (int call = 0; call < 6; call++) {
    MakeRoomForAudioWrites(stretch);
    for (int64_t i = 0; i < MaxAudioWrites(stretch); i++, written++)
      LogAudioWrite(-written, unsigned(written % 6), uint8_t(written));
  }
  ASSERT_GT(written, 2 * int64_t{AudioWriteQueueSize});
  // Only the full queue's own calls took records out until now.
  EXPECT_GT(Taken.size(), 0u);
  TakeEverything();
  AudioWriteQueueFull = before;
  StopAudioWriteLog();
  ASSERT_EQ(int64_t(Taken.size()), written);
  for (int64_t i = 0; i < written; i++) {
    const AudioWrite write = UnpackAudioWrite(Taken[size_t(i)]);
    ASSERT_EQ(write.Cycle, i);
    ASSERT_EQ(write.Kind, i % 6);
    ASSERT_EQ(write.Value, uint8_t(i));
  }
}

}  // namespace
