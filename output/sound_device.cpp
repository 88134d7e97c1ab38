// The device choice, the looping buffer that both real devices share, and the
// silent device paced by the monotonic clock.
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "looping_buffer.h"
#include "output_internal.h"

std::atomic<uint32_t> SoundUnderruns{0};

static char LastError[256];

SoundResult DirectSoundCreate(const char* device, SoundDevice** created, void* outer) {
  if (!created || outer) return SoundInvalidParam;
  *created = nullptr;
  LastError[0] = '\0';
  if (OutputSeam.OpenDevice) return OutputSeam.OpenDevice(device, created);
  if (device && std::strcmp(device, "null") == 0) return OpenClockDevice(created);
  return OpenSystemDevice(device, created);
}

std::string SoundDeviceError() { return LastError; }

void NoteSoundDeviceError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(LastError, sizeof LastError, format, args);
  va_end(args);
}

// --- What callers pass ------------------------------------------------------

bool IsPlayableFormat(const WaveFormat* f) {
  return f && f->wFormatTag == WaveFormatPcm && f->wBitsPerSample == 16 &&
         (f->nChannels == 1 || f->nChannels == 2) && f->nBlockAlign == 2 * f->nChannels &&
         f->nAvgBytesPerSec == f->nSamplesPerSec * f->nBlockAlign && f->nSamplesPerSec > 0 &&
         f->cbSize == 0;
}

SoundResult CheckPrimaryDesc(const SoundBufferDesc* d) {
  if (!d || d->dwSize != BufferDescSize || !(d->dwFlags & BufferPrimary) || d->dwBufferBytes != 0 ||
      d->dwReserved != 0 || d->lpwfxFormat)
    return SoundInvalidParam;
  return SoundOk;
}

SoundResult CheckSecondaryDesc(const SoundBufferDesc* d) {
  if (!d || d->dwSize != BufferDescSize || (d->dwFlags & BufferPrimary) || d->dwReserved != 0)
    return SoundInvalidParam;
  if (!IsPlayableFormat(d->lpwfxFormat)) return SoundBadFormat;
  if (d->dwBufferBytes == 0 || d->dwBufferBytes % d->lpwfxFormat->nBlockAlign != 0)
    return SoundInvalidParam;
  return SoundOk;
}

SoundResult CheckCooperativeLevel(uint32_t level) {
  // Normal, priority, exclusive, write-primary: all play the same here.
  return level >= 1 && level <= 4 ? SoundOk : SoundInvalidParam;
}

SoundResult PrimaryBuffer::SetFormat(const WaveFormat* format) {
  if (!IsPlayableFormat(format)) return SoundBadFormat;
  return Accept(Device, format) ? SoundOk : SoundBadFormat;
}

SoundResult PrimaryBuffer::GetCaps(SoundBufferCaps* caps) {
  if (!caps || caps->dwSize != BufferCapsSize) return SoundInvalidParam;
  *caps = SoundBufferCaps{BufferCapsSize, BufferPrimary, 0, 0, 0};
  return SoundOk;
}

// --- The looping buffer -----------------------------------------------------

LoopingBuffer::LoopingBuffer(uint32_t bufferBytes, uint32_t frameBytes, uint32_t flags)
    : Bytes(bufferBytes), FrameBytes(frameBytes), Flags(flags),
      Memory(new uint8_t[bufferBytes]()), Target(bufferBytes - frameBytes) {}

void LoopingBuffer::LimitTarget(uint64_t sinkQueueFrames) {
  Target = std::min<uint64_t>(Bytes - FrameBytes, sinkQueueFrames * FrameBytes);
}

SoundResult LoopingBuffer::SetFormat(const WaveFormat*) { return SoundInvalidCall; }

SoundResult LoopingBuffer::GetCaps(SoundBufferCaps* caps) {
  if (!caps || caps->dwSize != BufferCapsSize) return SoundInvalidParam;
  *caps = SoundBufferCaps{BufferCapsSize, Flags, Bytes, 0, 0};
  return SoundOk;
}

SoundResult LoopingBuffer::Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* length1,
                                void** region2, uint32_t* length2, uint32_t) {
  if (!region1 || !length1 || !region2 || !length2 || offset >= Bytes || bytes == 0 || bytes > Bytes)
    return SoundInvalidParam;
  if (Lost) return SoundBufferLost;
  *region1 = Memory.get() + offset;
  *length1 = std::min(bytes, Bytes - offset);
  *length2 = bytes - *length1;
  *region2 = *length2 ? Memory.get() : nullptr;
  return SoundOk;
}

SoundResult LoopingBuffer::Unlock(void* region1, uint32_t length1, void*, uint32_t length2) {
  // Only what continues the stream at the write position joins it; anything
  // else (the clearing before play) just stays in the memory.
  if (!Playing || Lost || region1 != Memory.get() + Unlocked % Bytes) return SoundOk;
  Unlocked += uint64_t{length1} + length2;
  // How far the sink has played is asked at the next position query, which
  // comes before the position is used: through a sound server every
  // question of the device is a round of locks, and a pass makes one.
  HandWaiting();
  return SoundOk;
}

SoundResult LoopingBuffer::Restore() {
  if (!Lost) return SoundOk;
  SoundResult result = RestoreSink();
  if (result < 0) return result;
  Lost = false;
  return SoundOk;
}

SoundResult LoopingBuffer::Play(uint32_t reserved, uint32_t priority, uint32_t flags) {
  if (reserved != 0 || priority != 0 || flags != PlayLooping) return SoundInvalidParam;
  if (Playing) return SoundOk;
  SoundResult result = StartSink();
  if (result < 0) return result;
  Playing = true;
  return SoundOk;
}

SoundResult LoopingBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  if (Playing) {
    HandWaiting();
    LearnPlayed();
  }
  // Before play the positions stand at the start.
  if (play) *play = Playing ? static_cast<uint32_t>((Played + Target) % Bytes) : 0;
  if (write) *write = Playing ? static_cast<uint32_t>(Unlocked % Bytes) : 0;
  return SoundOk;
}

uint32_t LoopingBuffer::Release() {
  StopSink();
  delete this;
  return 0;
}

// Hands the sink what waits in the memory.
void LoopingBuffer::HandWaiting() {
  if (Lost) return;
  while (Unlocked - Handed >= FrameBytes) {
    uint32_t offset = static_cast<uint32_t>(Handed % Bytes);
    uint64_t waiting = std::min<uint64_t>(Unlocked - Handed, Bytes - offset);
    uint32_t frames = static_cast<uint32_t>(waiting / FrameBytes);
    if (frames == 0) break;  // a frame split by the buffer's end goes next time
    int64_t taken = WriteSink(Memory.get() + offset, frames);
    if (taken < 0) return LoseBuffer();
    Handed += uint64_t(taken) * FrameBytes;
    if (uint64_t(taken) < frames) break;
  }
}

// Learns from the sink how far it has played.
void LoopingBuffer::LearnPlayed() {
  if (Lost) return;
  int64_t queued = SinkQueuedFrames();
  if (queued < 0) return LoseBuffer();
  uint64_t queuedBytes = std::min<uint64_t>(uint64_t(queued) * FrameBytes, Handed);
  // The sink's figure may jump back right after a write; played never does.
  Played = std::max(Played, Handed - queuedBytes);
}

// What the sink held and what waited for it are gone; after Restore the
// stream goes on from the write position with an empty queue.
void LoopingBuffer::LoseBuffer() {
  Lost = true;
  Handed = Unlocked;
  Played = Unlocked;
}

// --- The clock device -------------------------------------------------------

static int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Plays nothing and takes frames at the sample rate, as a sound card would.
// Its queue is the whole buffer; it starts with the first frame written, and
// when it has played everything it had, it waits for more (an underrun).
class ClockBuffer final : public LoopingBuffer {
 public:
  ClockBuffer(uint32_t bytes, uint32_t frameBytes, uint32_t flags, uint32_t rate)
      : LoopingBuffer(bytes, frameBytes, flags), Rate(rate), QueueFrames(bytes / frameBytes) {
    LimitTarget(QueueFrames);
  }

 protected:
  SoundResult StartSink() override { return SoundOk; }

  int64_t WriteSink(const uint8_t*, uint32_t count) override {
    if (Written == 0) {
      OriginNs = MonotonicNanoseconds();
      OriginFrames = 0;
    }
    uint64_t room = QueueFrames - static_cast<uint64_t>(SinkQueuedFrames());
    uint64_t taken = std::min<uint64_t>(count, room);
    Written += taken;
    return static_cast<int64_t>(taken);
  }

  int64_t SinkQueuedFrames() override {
    if (Written == 0) return 0;
    int64_t now = MonotonicNanoseconds();
    // Whole seconds and the rest apart: nanoseconds times the rate would
    // leave 64 bits after some hours.
    const uint64_t elapsed = static_cast<uint64_t>(now - OriginNs);
    uint64_t played = OriginFrames + elapsed / 1000000000 * Rate + elapsed % 1000000000 * Rate / 1000000000;
    if (played > Written) {
      SoundUnderruns.fetch_add(1, std::memory_order_relaxed);
      OriginNs = now;
      OriginFrames = Written;
      played = Written;
    }
    return static_cast<int64_t>(Written - played);
  }

  SoundResult RestoreSink() override { return SoundOk; }
  void StopSink() override {}

 private:
  const uint32_t Rate;
  const uint64_t QueueFrames;
  uint64_t Written = 0;  // frames taken since the start
  int64_t OriginNs = 0;  // the clock's reading when OriginFrames had been played
  uint64_t OriginFrames = 0;
};

class ClockDevice final : public LoopingDevice {
 protected:
  SoundBuffer* MakePrimary() override {
    return new PrimaryBuffer([](void*, const WaveFormat*) { return true; }, nullptr);
  }

  SoundResult MakeStream(const SoundBufferDesc& desc, SoundBuffer** buffer) override {
    const WaveFormat& format = *desc.lpwfxFormat;
    *buffer = new ClockBuffer(desc.dwBufferBytes, format.nBlockAlign, desc.dwFlags, format.nSamplesPerSec);
    return SoundOk;
  }

 public:
  uint32_t Release() override {
    delete this;
    return 0;
  }

 private:
  ~ClockDevice() = default;
};

SoundResult OpenClockDevice(SoundDevice** created) {
  *created = new ClockDevice;
  return SoundOk;
}
