// The disk stream thread with a producer thread: everything arrives in order
// when the consumer keeps up, and when it falls far behind nothing that the
// producer overwrote reaches the file. No test here depends on timing: where
// the consumer must be behind, it waits until it is.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "record_internal.h"
#include "record_test_support.h"

namespace {

ScratchDir Scratch;

size_t CountOf(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(AutoResetEventThreads, ASetWakesAWaiterAndASetBeforeTheWaitIsKept) {
  AutoResetEvent event;
  ASSERT_TRUE(CreateAutoResetEvent(event));
  std::atomic<int> woken{0};
  std::thread waiter([&] {
    WaitForEvent(event);
    woken = 1;
    WaitForEvent(event);
    woken = 2;
  });
  EXPECT_TRUE(SetEvent(event));
  while (woken.load() == 0) std::this_thread::yield();
  // The second wait may or may not have begun: either way this set ends it.
  EXPECT_TRUE(SetEvent(event));
  waiter.join();
  EXPECT_EQ(woken.load(), 2);
  EXPECT_EQ(EventIsSet(event), false);
}

// A producer that keeps at most a ring's worth unread, so that nothing may
// be dropped: refills of 1 to 700 samples, an event after each.
void ProduceWithinTheRing(uint32_t total, int ringShift) {
  std::vector<int16_t> refill(700);
  uint32_t t = 0;
  for (uint32_t n = 1; t < total; n = n * 37 % 701) {
    uint32_t count = std::min<uint32_t>(n == 0 ? 1 : n, total - t);
    while (RingWriteTotal.load() + count - RingReadTotal.load() > static_cast<uint32_t>(RingSize))
      std::this_thread::yield();
    for (uint32_t i = 0; i < count; ++i) refill[i] = SampleFor(t + i, ringShift);
    PutRingSamples(refill.data(), count);
    SetEvent(RingBufferEvent);
    t += count;
  }
}

TEST(DiskStreamThread, WritesEverythingInOrderAndTheLastRefillBeforeTheStopReturns) {
  const int channelCases[] = {1, 2};
  for (int channels : channelCases) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    ASSERT_TRUE(CreateRing(channels, 1000));
    ASSERT_TRUE(CreateAutoResetEvent(RingBufferEvent));
    int shift = std::countr_zero(static_cast<uint32_t>(RingSize));
    std::string path = Scratch.File("stream.raw");
    ASSERT_TRUE(OpenOutputFile(path.c_str()));
    const uint32_t total = 300000;
    StdoutCapture capture;
    ASSERT_TRUE(StartDiskStreamThread());
    std::thread producer(ProduceWithinTheRing, total - 17, shift);
    producer.join();
    // One more refill, then the stop at once: its samples must be in.
    std::vector<int16_t> last;
    for (uint32_t t = total - 17; t < total; ++t) last.push_back(SampleFor(t, shift));
    PutRingSamples(last.data(), 17);
    SetEvent(RingBufferEvent);
    StopDiskStreamThread();
    EXPECT_EQ(RingReadTotal.load(), total) << "nothing is read after the stop";
    CloseOutputFile();
    EXPECT_EQ(capture.Finish(), "");
    EXPECT_FALSE(OutputFailed);

    std::vector<int16_t> file = SamplesOf(ReadBytes(path));
    ASSERT_EQ(file.size(), total);
    for (uint32_t t = 0; t < total; ++t)
      ASSERT_EQ(file[t], SampleFor(t, shift)) << "position " << t;
    FreeRing();
  }
}

TEST(DiskStreamThread, AStopWithNothingProducedWritesNothing) {
  ASSERT_TRUE(CreateRing(1, 1000));
  ASSERT_TRUE(CreateAutoResetEvent(RingBufferEvent));
  std::string path = Scratch.File("empty.raw");
  ASSERT_TRUE(OpenOutputFile(path.c_str()));
  ASSERT_TRUE(StartDiskStreamThread());
  StopDiskStreamThread();
  StopDiskStreamThread();  // a second stop finds no thread
  CloseOutputFile();
  EXPECT_TRUE(ReadBytes(path).empty());
  FreeRing();
}

// The consumer's writes, checked as they are handed to the file: the run
// position of a write's first sample is RingReadTotal, which DrainRing
// advances only after the write.
struct Checker {
  int ringShift = 0;
  std::atomic<uint32_t> producerDone{0};
  bool firstWrite = true;
  uint64_t wrongSamples = 0;
  uint64_t checkedSamples = 0;
  uint32_t lastEnd = 0;
  bool backwards = false;
  std::vector<std::pair<uint32_t, uint32_t>> writes;  // position, count
};
Checker Check;

void CheckedWrite(const int16_t* samples, size_t count) {
  uint32_t position = RingReadTotal.load(std::memory_order_relaxed);
  if (Check.firstWrite) {
    // Hold the consumer back until the producer is far more than a ring ahead
    // (or done), so that the run certainly overruns.
    Check.firstWrite = false;
    while (!Check.producerDone.load() &&
           RingWriteTotal.load() - position < 4 * static_cast<uint32_t>(RingSize))
      std::this_thread::yield();
  }
  if (!Check.writes.empty() && static_cast<int32_t>(position - Check.lastEnd) < 0)
    Check.backwards = true;
  for (size_t i = 0; i < count; ++i)
    if (samples[i] != SampleFor(position + static_cast<uint32_t>(i), Check.ringShift))
      ++Check.wrongSamples;
  Check.checkedSamples += count;
  Check.lastEnd = position + static_cast<uint32_t>(count);
  Check.writes.push_back({position, static_cast<uint32_t>(count)});
  WriteSamples(samples, count);
}

TEST(DiskStreamThread, AProducerFarAheadNeverGetsAnOverwrittenSampleIntoTheFile) {
  ASSERT_TRUE(CreateRing(1, 1000));  // 2048 cells: the producer laps the ring all the time
  ASSERT_TRUE(CreateAutoResetEvent(RingBufferEvent));
  Check.ringShift = std::countr_zero(static_cast<uint32_t>(RingSize));
  std::string path = Scratch.File("overrun.raw");
  ASSERT_TRUE(OpenOutputFile(path.c_str()));
  RecordSeam.DrainRingWrite = CheckedWrite;
  StdoutCapture capture;
  ASSERT_TRUE(StartDiskStreamThread());
  const uint32_t total = 1500000;
  std::thread producer([&] {
    // Never looks at the consumer.
    std::vector<int16_t> refill(512);
    uint32_t t = 0;
    for (uint32_t n = 64; t < total; n = 64 + (n * 97 + 13) % 449) {
      uint32_t count = std::min(n, total - t);
      for (uint32_t i = 0; i < count; ++i) refill[i] = SampleFor(t + i, Check.ringShift);
      PutRingSamples(refill.data(), count);
      SetEvent(RingBufferEvent);
      t += count;
    }
    Check.producerDone = 1;
  });
  producer.join();
  StopDiskStreamThread();
  RecordSeam = {};
  CloseOutputFile();
  std::string printed = capture.Finish();
  size_t drops = CountOf(printed, "RB: Dropped out..\n");
  std::printf("%zu overruns, %llu of %u samples kept in %zu writes\n", drops,
              static_cast<unsigned long long>(Check.checkedSamples), total, Check.writes.size());

  EXPECT_EQ(Check.wrongSamples, 0u) << "samples from another lap of the ring reached the file";
  EXPECT_FALSE(Check.backwards);
  EXPECT_GE(drops, 1u);
  EXPECT_EQ(drops * std::string("RB: Dropped out..\n").size(), printed.size()) << printed;
  EXPECT_EQ(RingReadTotal.load(), total) << "the final drain takes or drops everything";

  // The file is exactly what the checked writes handed over, in their order.
  std::vector<int16_t> file = SamplesOf(ReadBytes(path));
  ASSERT_EQ(file.size(), Check.checkedSamples);
  size_t at = 0;
  for (auto [position, count] : Check.writes)
    for (uint32_t i = 0; i < count; ++i, ++at)
      ASSERT_EQ(file[at], SampleFor(position + i, Check.ringShift)) << "file sample " << at;
  FreeRing();
}

// A write that stalls for 1.5 s of sound. The producer refills as the
// timing thread does (10 ms at a time) and wakes the disk stream thread as it
// does, once a tenth of the ring waits; the first write then holds the thread
// until 1.5 s more have been added. The ring must hold both, and nothing may
// be dropped or reordered. The stall is counted in samples, not waited out.
std::atomic<uint32_t> StalledWriteBegins{0};
std::atomic<bool> StalledWriteMayEnd{false};
bool StalledFirstWrite = true;

void StallingWrite(const int16_t* samples, size_t count) {
  if (StalledFirstWrite) {
    StalledFirstWrite = false;
    StalledWriteBegins = RingWriteTotal.load() | 0x80000000u;
    while (!StalledWriteMayEnd.load()) std::this_thread::yield();
  }
  WriteSamples(samples, count);
}

TEST(DiskStreamThread, TheRingAbsorbsAWriterThatStallsForOneAndAHalfSeconds) {
  for (const auto& [channels, rate] : {std::pair{1, 1000}, std::pair{1, 62880}, std::pair{2, 62880}}) {
    SCOPED_TRACE(std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz");
    ASSERT_TRUE(CreateRing(channels, rate));
    ASSERT_TRUE(CreateAutoResetEvent(RingBufferEvent));
    const int shift = std::countr_zero(static_cast<uint32_t>(RingSize));
    std::string path = Scratch.File("stall.raw");
    ASSERT_TRUE(OpenOutputFile(path.c_str()));
    StalledFirstWrite = true;
    StalledWriteBegins = 0;
    StalledWriteMayEnd = false;
    RecordSeam.DrainRingWrite = StallingWrite;
    StdoutCapture capture;
    ASSERT_TRUE(StartDiskStreamThread());

    const uint32_t refill = static_cast<uint32_t>(channels * rate / 100);
    const uint32_t stall = static_cast<uint32_t>(channels * rate * 3 / 2);
    const uint32_t total = 3 * static_cast<uint32_t>(channels * rate);
    std::vector<int16_t> samples(refill);
    uint32_t t = 0;
    auto put = [&] {
      const uint32_t count = std::min(refill, total - t);
      for (uint32_t i = 0; i < count; ++i) samples[i] = SampleFor(t + i, shift);
      PutRingSamples(samples.data(), count);
      if (RingWantsDraining()) SetEvent(RingBufferEvent);
      t += count;
    };
    // Up to the refill that wakes the thread; then, once its first write has
    // begun, 1.5 s more.
    while (!RingWantsDraining()) put();
    while (StalledWriteBegins.load() == 0) std::this_thread::yield();
    const uint32_t stallFrom = RingWriteTotal.load();
    while (RingWriteTotal.load() - stallFrom < stall) put();
    EXPECT_LE(RingWriteTotal.load() - RingReadTotal.load(), static_cast<uint32_t>(RingSize));
    StalledWriteMayEnd = true;
    // The rest at the pace of a thread that keeps up.
    while (t < total) {
      while (RingWriteTotal.load() + refill - RingReadTotal.load() > static_cast<uint32_t>(RingSize))
        std::this_thread::yield();
      put();
    }
    StopDiskStreamThread();
    RecordSeam = {};
    CloseOutputFile();
    EXPECT_EQ(capture.Finish(), "") << "no overrun";
    std::vector<int16_t> file = SamplesOf(ReadBytes(path));
    ASSERT_EQ(file.size(), total);
    for (uint32_t i = 0; i < total; ++i) ASSERT_EQ(file[i], SampleFor(i, shift)) << "position " << i;
    FreeRing();
  }
}

TEST(DiskStreamThread, AfterAFailedWriteTheRingIsStillEmptiedWithoutOverruns) {
  ASSERT_TRUE(CreateRing(1, 1000));
  ASSERT_TRUE(CreateAutoResetEvent(RingBufferEvent));
  ASSERT_TRUE(OpenOutputFile("/dev/full"));
  StdoutCapture capture;
  ASSERT_TRUE(StartDiskStreamThread());
  // The first refill meets the full device; the consumer must still take it.
  std::vector<int16_t> refill(static_cast<size_t>(RingSize / 4), 5);
  PutRingSamples(refill.data(), static_cast<uint32_t>(refill.size()));
  SetEvent(RingBufferEvent);
  while (RingReadTotal.load() != RingWriteTotal.load()) std::this_thread::yield();
  // Then more than a ring at once: a recording still going would call this
  // an overrun, but there is no recording left to lose samples from.
  for (int i = 0; i < 9; ++i) PutRingSamples(refill.data(), static_cast<uint32_t>(refill.size()));
  SetEvent(RingBufferEvent);
  StopDiskStreamThread();
  CloseOutputFile();
  EXPECT_EQ(capture.Finish(),
            "Error: Writing output file '/dev/full' failed: No space left on device\n");
  EXPECT_TRUE(OutputFailed);
  EXPECT_EQ(RingReadTotal.load(), RingWriteTotal.load());
  FreeRing();
}

}  // namespace
