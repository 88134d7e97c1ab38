// The ring's size rule, the producer's stores, and DrainRing step by step on
// one thread, with the writes caught before they reach a file.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "record_internal.h"
#include "record_test_support.h"

namespace {

struct RingSizeCase {
  int32_t channels, sampleRate, ringSize;
};

TEST(RingSizeFor, IsTheSmallestPowerOfTwoHoldingTwoSeconds) {
  const RingSizeCase cases[] = {
      {1, 62880, 131072}, {2, 62880, 262144}, {1, 1000, 2048},   {2, 192000, 1048576},
      {1, 16384, 32768},  {2, 1000, 4096},    {1, 16385, 65536}, {1, 192000, 524288},
  };
  for (const RingSizeCase& c : cases)
    EXPECT_EQ(RingSizeFor(c.channels, c.sampleRate), c.ringSize)
        << c.channels << " channels at " << c.sampleRate << " Hz";
}

TEST(CreateRing, AllocatesAZeroFilledRingAndClearsTheTotals) {
  RingWriteTotal = 77;
  RingReadTotal = 5;
  RingClaimTotal = 80;
  ASSERT_TRUE(CreateRing(2, 62880));
  EXPECT_EQ(RingSize, 262144);
  EXPECT_EQ(RingMask, 262143);
  EXPECT_EQ(RingWriteTotal.load(), 0u);
  EXPECT_EQ(RingReadTotal.load(), 0u);
  EXPECT_EQ(RingClaimTotal.load(), 0u);
  for (int32_t i = 0; i < RingSize; ++i) ASSERT_EQ(RingBuffer[i], 0) << "cell " << i;
  FreeRing();
  EXPECT_EQ(RingBuffer, nullptr);
}

TEST(PutRingSamples, StoresAfterTheWriteTotalAcrossTheEndOfTheRing) {
  ASSERT_TRUE(CreateRing(1, 1000));  // 2048 cells
  RingWriteTotal = RingClaimTotal = 2040;
  std::vector<int16_t> refill;
  for (int16_t i = 1; i <= 16; ++i) refill.push_back(static_cast<int16_t>(-i));
  PutRingSamples(refill.data(), 16);
  EXPECT_EQ(RingWriteTotal.load(), 2056u);
  EXPECT_EQ(RingClaimTotal.load(), 2056u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RingBuffer[2040 + i], -(i + 1));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RingBuffer[i], -(i + 9));
  EXPECT_EQ(RingBuffer[8], 0);
  EXPECT_EQ(RingBuffer[2039], 0);
  FreeRing();
}

// One write as DrainRing handed it over: the run position of its first sample
// (RingReadTotal is advanced only after the write) and its length.
struct Write {
  uint32_t position, count;
  bool operator==(const Write&) const = default;
};
std::vector<Write> Writes;
int RingShift = 0;
std::string WrongSamples;

void RecordWrite(const int16_t* samples, size_t count) {
  uint32_t position = RingReadTotal.load();
  Writes.push_back({position, static_cast<uint32_t>(count)});
  for (size_t i = 0; i < count; ++i)
    if (samples[i] != SampleFor(position + static_cast<uint32_t>(i), RingShift))
      WrongSamples += " " + std::to_string(position + i);
}

// Writes of one ring segment come in chunks; they join up into the segment
// unless the next one starts over at cell 0.
std::vector<Write> Segments(const std::vector<Write>& writes) {
  std::vector<Write> segments;
  for (const Write& w : writes) {
    bool continues = !segments.empty() &&
                     segments.back().position + segments.back().count == w.position &&
                     (w.position & static_cast<uint32_t>(RingMask)) != 0;
    if (continues)
      segments.back().count += w.count;
    else
      segments.push_back(w);
  }
  return segments;
}

struct DrainCase {
  const char* name;
  uint32_t readTotal, writeTotal;
  uint32_t claimAhead;  // samples the producer has claimed beyond the write total
  bool outputStopped;   // the file takes nothing more (failed, or at its limit)
  std::vector<Write> segments;
  bool dropped;  // "RB: Dropped out..\n" printed and the read total at the write total
};

class DrainRingTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateRing(1, 62880));  // 131072 cells
    RingShift = std::countr_zero(static_cast<uint32_t>(RingSize));
    RecordSeam.DrainRingWrite = RecordWrite;
  }
  void TearDown() override {
    RecordSeam = {};
    OutputFailed = false;
    OutputLimitReached = false;
    FreeRing();
  }
};

TEST_F(DrainRingTest, WritesTheUnreadSamplesInAtMostTwoSegments) {
  const uint32_t size = 131072;
  // clang-format off
  const DrainCase cases[] = {
      // name                                      read         write              claim stopped  segments                              dropped
      {"nothing unread",                           1000,        1000,              0,    false,   {},                                   false},
      {"exactly a ring from cell 0",               0,           size,              0,    false,   {{0, size}},                          false},
      {"exactly a ring from cell 1000",            1000,        1000 + size,       0,    false,   {{1000, size - 1000}, {size, 1000}},  false},
      {"a ring and one more",                      0,           size + 1,          0,    false,   {},                                   true},
      {"ending at the last cell",                  131000,      size,              0,    false,   {{131000, 72}},                       false},
      {"split across the end",                     131000,      131100,            0,    false,   {{131000, 72}, {size, 28}},           false},
      {"across the wrap of the totals",            4294967290u, 10,                0,    false,   {{4294967290u, 6}, {0, 10}},          false},
      {"a ring and one more across the wrap",      4294967290u, 4294967290u + size + 1, 0, false, {},                                   true},
      // The producer is storing its next refill: those cells no longer hold
      // the oldest unread samples but already new ones.
      {"a ring while the next refill is stored",   1000,        1000 + size,       5,    false,   {},                                   true},
      {"a refill stored beyond a short lag",       1000,        1100,              600,  false,   {{1000, 100}},                        false},
      {"a lag ending just where the claim allows", 1000,        1000 + size - 7,   7,    false,   {{1000, size - 1000}, {size, 993}},   false},
      {"output stopped: emptied silently",         1000,        1100,              0,    true,    {},                                   false},
      {"output stopped beyond a ring: silently",   0,           size + 50,         0,    true,    {},                                   false},
  };
  // clang-format on

  for (const DrainCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each cell holds the sample of the latest position it has received.
    for (uint32_t t = c.writeTotal - size; t != c.writeTotal; ++t)
      RingBuffer[t & static_cast<uint32_t>(RingMask)] = SampleFor(t, RingShift);
    RingReadTotal = c.readTotal;
    RingWriteTotal = c.writeTotal;
    RingClaimTotal = c.writeTotal + c.claimAhead;
    OutputFailed = c.outputStopped;
    Writes.clear();
    WrongSamples.clear();
    StdoutCapture capture;
    DrainRing();
    std::string printed = capture.Finish();

    EXPECT_EQ(Segments(Writes), c.segments);
    for (const Write& w : Writes) EXPECT_LE(w.count, static_cast<uint32_t>(DrainChunkSamples));
    EXPECT_EQ(WrongSamples, "");
    EXPECT_EQ(printed, c.dropped ? "RB: Dropped out..\n" : "");
    EXPECT_EQ(RingReadTotal.load(), c.writeTotal);
    OutputFailed = false;
  }
}

TEST_F(DrainRingTest, WritesAFullRingInChunksOfTheCopyBuffer) {
  for (uint32_t t = 0; t < 131072; ++t) RingBuffer[t] = SampleFor(t, RingShift);
  RingReadTotal = 0;
  RingWriteTotal = RingClaimTotal = 131072;
  Writes.clear();
  DrainRing();
  ASSERT_EQ(Writes.size(), 131072u / DrainChunkSamples);
  for (size_t i = 0; i < Writes.size(); ++i)
    EXPECT_EQ(Writes[i], (Write{static_cast<uint32_t>(i * DrainChunkSamples), DrainChunkSamples}));
}

TEST_F(DrainRingTest, StopsAtTheLimitOfAWavFileWithoutReportingOverruns) {
  // The limit is reached inside a drain; from then on the ring is emptied
  // without a write and without "RB: Dropped out..".
  OutputLimitReached = true;
  RingReadTotal = 0;
  RingWriteTotal = RingClaimTotal = 131072 + 10;
  Writes.clear();
  StdoutCapture capture;
  DrainRing();
  EXPECT_EQ(capture.Finish(), "");
  EXPECT_TRUE(Writes.empty());
  EXPECT_EQ(RingReadTotal.load(), 131082u);
}

TEST(AutoResetEvent, RemembersASetWhileNobodyWaits) {
  AutoResetEvent event;
  ASSERT_TRUE(CreateAutoResetEvent(event));
  SetEvent(event);
  SetEvent(event);
  WaitForEvent(event);  // returns at once: the sets came before the wait
  EXPECT_EQ(EventIsSet(event), false) << "two sets wake one wait, then the event is reset";
  EXPECT_TRUE(SetEvent(event));
  WaitForEvent(event);
  EXPECT_EQ(EventIsSet(event), false);
}

}  // namespace
