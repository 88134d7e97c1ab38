// The looping stream buffer that the ALSA and the clock device share, over a
// sink that plays a stream of frames.
//
// The buffer is StreamBufferBytes of memory that the timing thread writes in
// place. Whatever is unlocked from the write position on joins the stream, in
// the order it was unlocked, and is handed to the sink at once as far as the
// sink has room; the rest waits in the buffer and goes with the next call.
// The play position runs Target bytes ahead of the stream's played count, so
// that the bytes free to be written (write position forward to play position)
// are exactly what tops the stream up to Target bytes not yet played: the
// first pass fills Target bytes, every later one what the sink played since.
// Target is one frame short of the buffer, and no longer than the sink's own
// queue, so that everything unlocked fits in the sink without blocking.
//
// Positions count bytes over the whole run (64 bits) and are reduced modulo
// the buffer length only when reported.
#pragma once
#include <cstdint>
#include <memory>

#include "sound_device.h"

// What the implementations share besides the buffer: the checks of what a
// caller passes, a primary buffer that only takes the format, and the note of
// the last failure (set during setup only, never while a buffer plays).
bool IsPlayableFormat(const WaveFormat* format);
SoundResult CheckPrimaryDesc(const SoundBufferDesc* desc);
SoundResult CheckSecondaryDesc(const SoundBufferDesc* desc);
SoundResult CheckCooperativeLevel(uint32_t level);
[[gnu::format(printf, 1, 2)]] void NoteSoundDeviceError(const char* format, ...);

// The primary buffer: SetFormat asks the device whether it can play the
// format (accept: true when it can); nothing else is offered.
class PrimaryBuffer final : public SoundBuffer {
 public:
  using FormatCheck = bool (*)(void* device, const WaveFormat* format);
  PrimaryBuffer(FormatCheck accept, void* device) : Accept(accept), Device(device) {}
  SoundResult SetFormat(const WaveFormat* format) override;
  SoundResult GetCaps(SoundBufferCaps* caps) override;
  SoundResult Lock(uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*, uint32_t) override {
    return SoundInvalidCall;
  }
  SoundResult Unlock(void*, uint32_t, void*, uint32_t) override { return SoundInvalidCall; }
  SoundResult Restore() override { return SoundOk; }
  SoundResult Play(uint32_t, uint32_t, uint32_t) override { return SoundInvalidCall; }
  SoundResult GetCurrentPosition(uint32_t*, uint32_t*) override { return SoundInvalidCall; }
  uint32_t Release() override {
    delete this;
    return 0;
  }

 private:
  ~PrimaryBuffer() = default;
  FormatCheck Accept;
  void* Device;
};

// The device side that the ALSA and the clock device share: the cooperative
// level, the checks of both descriptors and the primary buffer. Each device
// makes its own stream from a checked secondary descriptor.
class LoopingDevice : public SoundDevice {
 public:
  SoundResult SetCooperativeLevel(WindowHandle, uint32_t level) final {
    return CheckCooperativeLevel(level);
  }
  SoundResult CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer, void* outer) final {
    if (!buffer || outer) return SoundInvalidParam;
    *buffer = nullptr;
    if (desc && (desc->dwFlags & BufferPrimary)) {
      if (SoundResult r = CheckPrimaryDesc(desc); r < 0) return r;
      *buffer = MakePrimary();
      return SoundOk;
    }
    if (SoundResult r = CheckSecondaryDesc(desc); r < 0) return r;
    return MakeStream(*desc, buffer);
  }

 protected:
  virtual SoundBuffer* MakePrimary() = 0;
  virtual SoundResult MakeStream(const SoundBufferDesc& desc, SoundBuffer** buffer) = 0;
};

class LoopingBuffer : public SoundBuffer {
 public:
  LoopingBuffer(uint32_t bufferBytes, uint32_t frameBytes, uint32_t flags);

  SoundResult SetFormat(const WaveFormat* format) override;
  SoundResult GetCaps(SoundBufferCaps* caps) override;
  SoundResult Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* length1,
                   void** region2, uint32_t* length2, uint32_t flags) override;
  SoundResult Unlock(void* region1, uint32_t length1, void* region2, uint32_t length2) override;
  SoundResult Restore() override;
  SoundResult Play(uint32_t reserved, uint32_t priority, uint32_t flags) override;
  SoundResult GetCurrentPosition(uint32_t* play, uint32_t* write) override;
  uint32_t Release() override;

 protected:
  virtual ~LoopingBuffer() = default;
  // Set by the sink once it knows its own queue: Target becomes the smaller
  // of one frame short of the buffer and that queue.
  void LimitTarget(uint64_t sinkQueueFrames);

  // The sink. Each returns a negative value when the device is gone or
  // suspended: the buffer is then lost until Restore.
  virtual SoundResult StartSink() = 0;
  // Takes up to frames frames without blocking; returns how many it took.
  virtual int64_t WriteSink(const uint8_t* frames, uint32_t count) = 0;
  // Frames taken but not yet played.
  virtual int64_t SinkQueuedFrames() = 0;
  virtual SoundResult RestoreSink() = 0;
  virtual void StopSink() = 0;

  const uint32_t Bytes;
  const uint32_t FrameBytes;

 private:
  void HandWaiting();
  void LearnPlayed();
  void LoseBuffer();

  const uint32_t Flags;
  std::unique_ptr<uint8_t[]> Memory;
  uint64_t Target;
  bool Playing = false;
  bool Lost = false;
  uint64_t Unlocked = 0;  // stream bytes written and unlocked
  uint64_t Handed = 0;    // of them, taken by the sink
  uint64_t Played = 0;    // of them, played by the sink
};
