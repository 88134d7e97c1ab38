// The silent device paced by the monotonic clock ("-dev null").
#include <algorithm>
#include <chrono>

#include "looping_buffer.h"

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
  ClockBuffer(uint32_t bytes, uint32_t frameBytes, uint32_t rate)
      : LoopingBuffer(bytes, frameBytes), Rate(rate), QueueFrames(bytes / frameBytes) {
    LimitTarget(QueueFrames);
  }

 protected:
  SoundStatus StartSink() override { return SoundStatus::Ok; }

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

  SoundStatus RestoreSink() override { return SoundStatus::Ok; }
  void StopSink() override {}

 private:
  const uint32_t Rate;
  const uint64_t QueueFrames;
  uint64_t Written = 0;  // frames taken since the start
  int64_t OriginNs = 0;  // the clock's reading when OriginFrames had been played
  uint64_t OriginFrames = 0;
};

class ClockDevice final : public LoopingDevice {
 public:
  void Close() override { delete this; }

 protected:
  OutputMix* MakeMix() override {
    return new FormatCheckingMix([](void*, const StreamFormat&) { return true; }, nullptr);
  }

  SoundStatus MakeStream(const StreamRequest& request, StreamBuffer** stream) override {
    *stream = new ClockBuffer(request.bytes, FrameBytesOf(request.format), request.format.sampleRate);
    return SoundStatus::Ok;
  }

 private:
  ~ClockDevice() = default;
};

SoundStatus OpenClockDevice(PlaybackDevice** opened) {
  *opened = new ClockDevice;
  return SoundStatus::Ok;
}
