#include <cstdio>
#include <new>

#include "record_internal.h"
#include "register_log.h"

int16_t* RingBuffer = nullptr;
int32_t RingSize = 0;
int32_t RingMask = 0;
std::atomic<uint32_t> RingWriteTotal{0};
std::atomic<uint32_t> RingReadTotal{0};
std::atomic<uint32_t> RingClaimTotal{0};
AutoResetEvent RingBufferEvent;
RecordSeams RecordSeam;

static ThreadHandle DiskStreamThread;
static std::atomic<bool> DiskStreamRun{false};
// Only the consumer uses it, and only one consumer runs at a time.
static int16_t DrainChunk[DrainChunkSamples];

// The ring's cells are shared between two threads without a lock. Each access
// is atomic, which costs a plain 16-bit move: the producer's stores release
// and the consumer's loads acquire, so a consumer that sees a sample of a
// later refill also sees that refill's claim. Stand-alone fences would do the
// same, but ThreadSanitizer does not follow them.
static inline std::atomic_ref<int16_t> RingCell(int16_t* ring, uint32_t mask, uint32_t position) {
  return std::atomic_ref<int16_t>(ring[position & mask]);
}

int32_t RingSizeFor(int32_t channels, int32_t sampleRate) {
  int64_t needed = 2 * static_cast<int64_t>(channels) * sampleRate;
  int64_t size = 1;
  while (size < needed) size <<= 1;
  return static_cast<int32_t>(size);
}

bool CreateRing(int32_t channels, int32_t sampleRate) {
  RingSize = RingSizeFor(channels, sampleRate);
  RingMask = RingSize - 1;
  RingBuffer = new (std::nothrow) int16_t[RingSize]();
  RingWriteTotal.store(0, std::memory_order_relaxed);
  RingReadTotal.store(0, std::memory_order_relaxed);
  RingClaimTotal.store(0, std::memory_order_relaxed);
  return RingBuffer != nullptr;
}

void FreeRing() {
  delete[] RingBuffer;
  RingBuffer = nullptr;
}

void PutRingSamples(const int16_t* samples, uint32_t count) {
  int16_t* ring = RingBuffer;
  uint32_t mask = static_cast<uint32_t>(RingMask);
  uint32_t total = RingWriteTotal.load(std::memory_order_relaxed);
  RingClaimTotal.store(total + count, std::memory_order_relaxed);
  for (uint32_t i = 0; i < count; ++i)
    RingCell(ring, mask, total + i).store(samples[i], std::memory_order_release);
  RingWriteTotal.store(total + count, std::memory_order_release);
}

bool RingWantsDraining() {
  const uint32_t unread =
      RingWriteTotal.load(std::memory_order_relaxed) - RingReadTotal.load(std::memory_order_relaxed);
  return unread >= static_cast<uint32_t>(RingSize / RingWakeFraction);
}

// Gives up everything unread, including what the producer added meanwhile.
static void DropUnread() {
  std::fputs("RB: Dropped out..\n", stdout);
  RingReadTotal.store(RingWriteTotal.load(std::memory_order_acquire), std::memory_order_release);
}

// Copies count samples from position on into DrainChunk and writes them out;
// false when the producer may have overwritten the first of them meanwhile
// (it is the oldest, so the first to go), and then nothing is written.
static bool DrainChunkAt(uint32_t position, int32_t count) {
  int16_t* ring = RingBuffer;
  uint32_t mask = static_cast<uint32_t>(RingMask);
  for (int32_t i = 0; i < count; ++i)
    DrainChunk[i] =
        RingCell(ring, mask, position + static_cast<uint32_t>(i)).load(std::memory_order_acquire);
  uint32_t claim = RingClaimTotal.load(std::memory_order_relaxed);
  if (static_cast<int32_t>(claim - position) > RingSize) return false;
  RecordSeam.DrainRingWrite(DrainChunk, static_cast<size_t>(count));
  RingReadTotal.store(position + static_cast<uint32_t>(count), std::memory_order_release);
  return true;
}

// Writes one ring segment (no wrap inside) through the chunk buffer.
static bool DrainSegment(uint32_t position, int32_t count) {
  while (count > 0) {
    int32_t chunk = count < DrainChunkSamples ? count : DrainChunkSamples;
    if (!DrainChunkAt(position, chunk)) return false;
    position += static_cast<uint32_t>(chunk);
    count -= chunk;
  }
  return true;
}

void DrainRing() {
  uint32_t written = RingWriteTotal.load(std::memory_order_acquire);
  uint32_t read = RingReadTotal.load(std::memory_order_relaxed);
  int32_t available = static_cast<int32_t>(written - read);
  // Once the file takes nothing more the ring is still emptied, silently, so
  // that the rest of the run reports no overruns of a recording that stopped.
  if (OutputFailed || OutputLimitReached) {
    RingReadTotal.store(written, std::memory_order_release);
    return;
  }
  if (available > RingSize) {
    DropUnread();
    return;
  }
  if (available <= 0) return;
  int32_t index = static_cast<int32_t>(read & static_cast<uint32_t>(RingMask));
  if (index + available > RingSize) {
    int32_t tail = RingSize - index;
    if (!DrainSegment(read, tail)) {
      DropUnread();
      return;
    }
    read += static_cast<uint32_t>(tail);
    available -= tail;
  }
  if (!DrainSegment(read, available)) DropUnread();
}

static void DiskStreamThreadProc() {
  if (DiskStreamRun.load(std::memory_order_acquire)) {
    do {
      WaitForEvent(RingBufferEvent);
      DrainRing();
      DrainRegisterLogs();
      // A WAV file killed with the run keeps sizes that cover all but its
      // last moments.
      UpdateWavSizesWhenDue();
    } while (DiskStreamRun.load(std::memory_order_acquire));
  }
  // The producer has stopped before the stop request: this drain takes the
  // last refill.
  DrainRing();
  DrainRegisterLogs();
}

bool StartDiskStreamThread() {
  DiskStreamRun.store(true, std::memory_order_release);
  if (!StartThread(DiskStreamThread, DiskStreamThreadProc, ThreadPriority::AboveNormal)) {
    DiskStreamRun.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

// The flag first, then the wake-up: the woken thread finds the flag clear
// and ends after its last drain.
static void AskDiskStreamThreadToStop() {
  DiskStreamRun.store(false, std::memory_order_release);
  SetEvent(RingBufferEvent);
}

void StopDiskStreamThread() {
  if (!ThreadStarted(DiskStreamThread)) return;
  AskDiskStreamThreadToStop();
  // Joined without a time limit: after the return nothing touches the ring or
  // the file any more, so the shutdown may finish the file and free the ring.
  JoinThread(DiskStreamThread);
}

bool StopDiskStreamThreadWithin(int timeoutMs) {
  if (!ThreadStarted(DiskStreamThread)) return true;
  AskDiskStreamThreadToStop();
  return JoinThreadWithin(DiskStreamThread, timeoutMs);
}
