#include "audio_write_log.h"

#include <new>
#include <thread>

#include "bus.h"

bool AudioWriteLogOn = false;
constexpr uint8_t InlineVolume = AUDV0;
uint8_t TiaInlineVolume = InlineVolume;

static void YieldUntilRoom() { std::this_thread::yield(); }
void (*AudioWriteQueueFull)() = YieldUntilRoom;

// A single-producer, single-consumer ring: the producer stores a record and
// then publishes it with a release store of its total, the consumer copies
// records out and then gives their cells back with a release store of its
// own. The totals wrap at 32 bits; the size is a power of two.
uint64_t* AudioWriteQueue = nullptr;
std::atomic<uint32_t> AudioWriteQueueWritten{0};
static std::atomic<uint32_t> QueueRead{0};
int64_t AudioWriteOrigin = 0;
static_assert((AudioWriteQueueSize & AudioWriteQueueMask) == 0);

bool StartAudioWriteLog(int64_t cyclePeriod) {
  delete[] AudioWriteQueue;
  AudioWriteQueue = new (std::nothrow) uint64_t[AudioWriteQueueSize];
  AudioWriteQueueWritten.store(0, std::memory_order_relaxed);
  QueueRead.store(0, std::memory_order_relaxed);
  AudioWriteOrigin = cyclePeriod;
  AudioWriteLogOn = AudioWriteQueue != nullptr;
  TiaInlineVolume = AudioWriteLogOn ? 0x80 : InlineVolume;
  return AudioWriteLogOn;
}

void StopAudioWriteLog() {
  AudioWriteLogOn = false;
  TiaInlineVolume = InlineVolume;
  delete[] AudioWriteQueue;
  AudioWriteQueue = nullptr;
}

void MakeRoomForAudioWrites(int64_t cycles) {
  // No call of the player's comes near the whole queue (two seconds at the
  // most); one that did would wait for an empty queue rather than forever.
  const int64_t needed = MaxAudioWrites(cycles) < AudioWriteQueueSize ? MaxAudioWrites(cycles) : AudioWriteQueueSize;
  for (;;) {
    const uint32_t used = AudioWriteQueueWritten.load(std::memory_order_relaxed) - QueueRead.load(std::memory_order_acquire);
    if (int64_t{AudioWriteQueueSize} - used >= needed) return;
    AudioWriteQueueFull();
  }
}

void LogVsyncStartOutOfLine(int64_t count, uint8_t value) { LogVsyncStart(count, value); }

size_t TakeAudioWrites(uint64_t* out, size_t max) {
  const uint32_t read = QueueRead.load(std::memory_order_relaxed);
  const uint32_t available = AudioWriteQueueWritten.load(std::memory_order_acquire) - read;
  const size_t n = available < max ? available : max;
  for (size_t i = 0; i < n; i++) out[i] = AudioWriteQueue[(read + uint32_t(i)) & AudioWriteQueueMask];
  QueueRead.store(read + uint32_t(n), std::memory_order_release);
  return n;
}
