// The looping buffer that the ALSA and the clock device share, their output
// mix and the checks of what a caller asks for.
#include "looping_buffer.h"

#include <algorithm>

bool IsPlayableFormat(const StreamFormat& f) {
  return (f.channels == 1 || f.channels == 2) && f.sampleRate > 0;
}

SoundStatus CheckStreamRequest(const StreamRequest& r) {
  if (!IsPlayableFormat(r.format)) return SoundStatus::BadFormat;
  if (r.bytes == 0 || r.bytes % FrameBytesOf(r.format) != 0) return SoundStatus::BadRequest;
  return SoundStatus::Ok;
}

SoundStatus FormatCheckingMix::SetFormat(const StreamFormat& format) {
  if (!IsPlayableFormat(format)) return SoundStatus::BadFormat;
  return Accept(Device, format) ? SoundStatus::Ok : SoundStatus::BadFormat;
}

// --- The looping buffer -----------------------------------------------------

LoopingBuffer::LoopingBuffer(uint32_t bufferBytes, uint32_t frameBytes)
    : Bytes(bufferBytes), FrameBytes(frameBytes), Memory(new uint8_t[bufferBytes]()),
      Target(bufferBytes - frameBytes) {}

void LoopingBuffer::LimitTarget(uint64_t sinkQueueFrames) {
  Target = std::min<uint64_t>(Bytes - FrameBytes, sinkQueueFrames * FrameBytes);
}

SoundStatus LoopingBuffer::Size(uint32_t* bytes) {
  if (!bytes) return SoundStatus::BadRequest;
  *bytes = Bytes;
  return SoundStatus::Ok;
}

SoundStatus LoopingBuffer::Lock(uint32_t offset, uint32_t bytes, LockedRegions* regions) {
  if (!regions || offset >= Bytes || bytes == 0 || bytes > Bytes) return SoundStatus::BadRequest;
  if (Lost) return SoundStatus::Lost;
  regions->first = Memory.get() + offset;
  regions->firstBytes = std::min(bytes, Bytes - offset);
  regions->secondBytes = bytes - regions->firstBytes;
  regions->second = regions->secondBytes ? Memory.get() : nullptr;
  return SoundStatus::Ok;
}

SoundStatus LoopingBuffer::Unlock(const LockedRegions& regions) {
  // Only what continues the stream at the write position joins it; anything
  // else (the clearing before play) just stays in the memory.
  if (!Playing || Lost || regions.first != Memory.get() + Unlocked % Bytes) return SoundStatus::Ok;
  Unlocked += uint64_t{regions.firstBytes} + regions.secondBytes;
  // How far the sink has played is asked at the next position query, which
  // comes before the position is used: through a sound server every
  // question of the device is a round of locks, and a pass makes one.
  HandWaiting();
  return SoundStatus::Ok;
}

SoundStatus LoopingBuffer::Restore() {
  if (!Lost) return SoundStatus::Ok;
  if (SoundStatus s = RestoreSink(); !Succeeded(s)) return s;
  Lost = false;
  return SoundStatus::Ok;
}

SoundStatus LoopingBuffer::Play() {
  if (Playing) return SoundStatus::Ok;
  if (SoundStatus s = StartSink(); !Succeeded(s)) return s;
  Playing = true;
  return SoundStatus::Ok;
}

SoundStatus LoopingBuffer::Positions(uint32_t* play, uint32_t* write) {
  if (Playing) {
    HandWaiting();
    LearnPlayed();
  }
  // Before play the positions stand at the start.
  if (play) *play = Playing ? static_cast<uint32_t>((Played + Target) % Bytes) : 0;
  if (write) *write = Playing ? static_cast<uint32_t>(Unlocked % Bytes) : 0;
  return SoundStatus::Ok;
}

void LoopingBuffer::Close() {
  StopSink();
  delete this;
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

