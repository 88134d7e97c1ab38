#include "audio_write_log.h"

#include <atomic>
#include <new>
#include <thread>

#include "bus.h"

bool AudioWriteLogOn = false;

static void YieldUntilRoom() { std::this_thread::yield(); }
void (*AudioWriteQueueFull)() = YieldUntilRoom;

// A single-producer, single-consumer ring: the producer stores a record and
// then publishes it with a release store of its total, the consumer copies
// records out and then gives their cells back with a release store of its
// own. The totals wrap at 32 bits; the size is a power of two.
static uint64_t* Queue = nullptr;
static std::atomic<uint32_t> QueueWritten{0};
static std::atomic<uint32_t> QueueRead{0};
static int64_t LogOrigin = 0;
constexpr uint32_t QueueMask = AudioWriteQueueSize - 1;
static_assert((AudioWriteQueueSize & QueueMask) == 0);

bool StartAudioWriteLog(int64_t cyclePeriod) {
  delete[] Queue;
  Queue = new (std::nothrow) uint64_t[AudioWriteQueueSize];
  QueueWritten.store(0, std::memory_order_relaxed);
  QueueRead.store(0, std::memory_order_relaxed);
  LogOrigin = cyclePeriod;
  AudioWriteLogOn = Queue != nullptr;
  return AudioWriteLogOn;
}

void StopAudioWriteLog() {
  AudioWriteLogOn = false;
  delete[] Queue;
  Queue = nullptr;
}

static void Put(uint64_t record) {
  const uint32_t written = QueueWritten.load(std::memory_order_relaxed);
  while (written - QueueRead.load(std::memory_order_acquire) >= AudioWriteQueueSize) AudioWriteQueueFull();
  Queue[written & QueueMask] = record;
  QueueWritten.store(written + 1, std::memory_order_release);
}

void LogAudioWrite(int64_t count, uint8_t r, uint8_t value) {
  Put(PackAudioWrite(LogOrigin - count, unsigned(r - AUDC0), value));
}

void LogVsyncStart(int64_t count, uint8_t value) { Put(PackAudioWrite(LogOrigin - count, AudioWriteVsyncStart, value)); }

void LogMinimalTiaWrite(int64_t count, uint8_t r, uint8_t value, uint8_t vsyncBefore) {
  if (r >= AUDC0 && r <= AUDV1) {
    LogAudioWrite(count, r, value);
  } else if (r == VSYNC && value & ~vsyncBefore & 0x02) {
    LogVsyncStart(count, value);
  }
}

size_t TakeAudioWrites(uint64_t* out, size_t max) {
  const uint32_t read = QueueRead.load(std::memory_order_relaxed);
  const uint32_t available = QueueWritten.load(std::memory_order_acquire) - read;
  const size_t n = available < max ? available : max;
  for (size_t i = 0; i < n; i++) out[i] = Queue[(read + uint32_t(i)) & QueueMask];
  QueueRead.store(read + uint32_t(n), std::memory_order_release);
  return n;
}
