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
// caller asks for, and the note of the last failure (set during setup only,
// never while a stream plays).
bool IsPlayableFormat(const StreamFormat& format);
SoundStatus CheckStreamRequest(const StreamRequest& request);
[[gnu::format(printf, 1, 2)]] void NoteSoundDeviceError(const char* format, ...);

// The output mix: SetFormat asks the device whether it can play the format
// (accept: true when it can).
class FormatCheckingMix final : public OutputMix {
 public:
  using FormatCheck = bool (*)(void* device, const StreamFormat& format);
  FormatCheckingMix(FormatCheck accept, void* device) : Accept(accept), Device(device) {}
  SoundStatus SetFormat(const StreamFormat& format) override;
  void Close() override { delete this; }

 private:
  ~FormatCheckingMix() = default;
  FormatCheck Accept;
  void* Device;
};

// The device side that the ALSA and the clock device share: priority use is
// always granted, the mix and the checks of a stream request are common, and
// each device makes its own stream from a checked request.
class LoopingDevice : public PlaybackDevice {
 public:
  SoundStatus RequestPriority() final { return SoundStatus::Ok; }
  SoundStatus OpenMix(OutputMix** mix) final {
    if (!mix) return SoundStatus::BadRequest;
    *mix = MakeMix();
    return SoundStatus::Ok;
  }
  SoundStatus OpenStream(const StreamRequest& request, StreamBuffer** stream) final {
    if (!stream) return SoundStatus::BadRequest;
    *stream = nullptr;
    if (SoundStatus s = CheckStreamRequest(request); !Succeeded(s)) return s;
    return MakeStream(request, stream);
  }

 protected:
  virtual OutputMix* MakeMix() = 0;
  virtual SoundStatus MakeStream(const StreamRequest& request, StreamBuffer** stream) = 0;
};

class LoopingBuffer : public StreamBuffer {
 public:
  LoopingBuffer(uint32_t bufferBytes, uint32_t frameBytes);

  SoundStatus Size(uint32_t* bytes) override;
  SoundStatus Lock(uint32_t offset, uint32_t bytes, LockedRegions* regions) override;
  SoundStatus Unlock(const LockedRegions& regions) override;
  SoundStatus Restore() override;
  SoundStatus Play() override;
  SoundStatus Positions(uint32_t* play, uint32_t* write) override;
  void Close() override;

 protected:
  virtual ~LoopingBuffer() = default;
  // Set by the sink once it knows its own queue: Target becomes the smaller
  // of one frame short of the buffer and that queue.
  void LimitTarget(uint64_t sinkQueueFrames);

  // The sink. Each returns a failure (or a negative count) when the device
  // is gone or suspended: the buffer is then lost until Restore.
  virtual SoundStatus StartSink() = 0;
  // Takes up to count frames without blocking; returns how many it took.
  virtual int64_t WriteSink(const uint8_t* frames, uint32_t count) = 0;
  // Frames taken but not yet played.
  virtual int64_t SinkQueuedFrames() = 0;
  virtual SoundStatus RestoreSink() = 0;
  virtual void StopSink() = 0;

  const uint32_t Bytes;
  const uint32_t FrameBytes;

 private:
  void HandWaiting();
  void LearnPlayed();
  void LoseBuffer();

  std::unique_ptr<uint8_t[]> Memory;
  uint64_t Target;
  bool Playing = false;
  bool Lost = false;
  uint64_t Unlocked = 0;  // stream bytes written and unlocked
  uint64_t Handed = 0;    // of them, taken by the sink
  uint64_t Played = 0;    // of them, played by the sink
};
