// The device setup and teardown, and the timing thread that keeps the looping
// buffer filled from the sample generator and copies every played sample into
// the recording ring.
#include "output.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fatal.h"
#include "output_internal.h"
#include "record.h"
#include "sound.h"

SoundDevice* DirectSound = nullptr;
SoundBuffer* SecondaryBuffer = nullptr;
uint32_t Channels = 1;
uint32_t StreamBufferBytes = 0;
int16_t* IntermediateBuffer = nullptr;

int64_t TimedRunFrames = 0;
std::atomic<bool> TimedRunEnded{false};

std::atomic<bool> TimingThreadRun{false};
uint32_t TimingSleepMs = 10;
uint32_t WriteCursor = 0;
bool WriteCursorCaptured = false;
int64_t FramesDelivered = 0;

OutputSeams OutputSeam;

static ThreadHandle TimingThread;

uint32_t StreamBufferBytesFor(int32_t sampleRate, int32_t channels, int32_t latencyMs) {
  // At most 1,536,000,000 within the settings' limits; 64 bits keep any
  // other call defined as well.
  const int64_t frameBytes = 2 * int64_t{channels};
  const int64_t bytes = frameBytes * sampleRate * latencyMs / 1000;
  return static_cast<uint32_t>(bytes - bytes % frameBytes);
}

// Silence before the buffer starts. A lost buffer is restored and locked
// again for as long as restoring works; any other failure leaves the buffer
// as the device made it, and playing begins all the same.
static void ClearSecondaryBuffer() {
  SoundBufferCaps caps{};
  caps.dwSize = BufferCapsSize;
  SecondaryBuffer->GetCaps(&caps);
  for (;;) {
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t length1 = 0;
    uint32_t length2 = 0;
    SoundResult result = SecondaryBuffer->Lock(0, caps.dwBufferBytes, &region1, &length1, &region2,
                                               &length2, 0);
    if (result == SoundBufferLost) {
      if (SecondaryBuffer->Restore() >= 0) continue;
      return;
    }
    if (result != 0) return;
    if (region1 && length1) std::memset(region1, 0, length1);
    if (region2 && length2) std::memset(region2, 0, length2);
    SecondaryBuffer->Unlock(region1, length1, region2, length2);
    return;
  }
}

bool CreateDirectSound(const char* device, int32_t sampleRate, int32_t channels, int32_t latencyMs) {
  // A new device: the timing thread takes its write position afresh.
  WriteCursor = 0;
  WriteCursorCaptured = false;
  FramesDelivered = 0;
  TimedRunEnded.store(false);

  Channels = static_cast<uint32_t>(channels);

  if (DirectSoundCreate(device, &DirectSound, nullptr) < 0) {
    std::printf("CreateDirectSound - DirectSoundCreate failed..\n");
    return false;
  }
  // The program has no window of its own; the desktop stands in as owner.
  if (DirectSound->SetCooperativeLevel(DesktopWindow(), CooperativePriority) < 0) {
    std::printf("Error: DirectSound->SetCooperativeLevel failed miserably..\n");
    return false;
  }

  StreamBufferBytes = StreamBufferBytesFor(sampleRate, channels, latencyMs);
  // The buffer lives until the process ends, past ReleaseDirectSound: only a
  // second device in one process (a test's) finds an old one to free here.
  std::free(IntermediateBuffer);
  IntermediateBuffer = static_cast<int16_t*>(OutputSeam.AllocateIntermediateBuffer(StreamBufferBytes));
  if (!IntermediateBuffer) {
    std::printf("CreateDirectSound - Failed to allocate intermediate buffer..\n");
    return false;
  }
  std::memset(IntermediateBuffer, 0, StreamBufferBytes);

  // The primary buffer only fixes the output format, always two channels.
  SoundBufferDesc primaryDesc{BufferDescSize, BufferPrimary, 0, 0, nullptr};
  SoundBuffer* primary = nullptr;
  if (DirectSound->CreateSoundBuffer(&primaryDesc, &primary, nullptr) < 0) {
    std::printf("CreateDirectSound - CreateSoundBuffer failed trying to create the PrimaryBuffer..\n");
    return false;
  }
  const uint32_t rate = static_cast<uint32_t>(sampleRate);
  WaveFormat primaryFormat{WaveFormatPcm, 2, rate, rate * 4, 4, 16, 0};
  SoundResult formatResult = primary->SetFormat(&primaryFormat);
  primary->Release();
  if (formatResult < 0) {
    std::printf("CreateDirectSound - Primary Buffer SetFormat failed..\n");
    return false;
  }

  const uint16_t blockAlign = static_cast<uint16_t>(2 * Channels);
  WaveFormat format{WaveFormatPcm, static_cast<uint16_t>(Channels), rate, rate * blockAlign,
                    blockAlign, 16, 0};
  // A buffer that the device mixes itself is asked for first. No Windows
  // since Vista has one to give, nor has Wine: then the same buffer, mixed
  // in software, and only when that is refused too does the setup fail.
  SoundBufferDesc desc{BufferDescSize, BufferGetCurrentPosition2 | BufferGlobalFocus | BufferLocHardware,
                       StreamBufferBytes, 0, &format};
  if (DirectSound->CreateSoundBuffer(&desc, &SecondaryBuffer, nullptr) < 0) {
    desc.dwFlags &= ~BufferLocHardware;
    SecondaryBuffer = nullptr;
    if (DirectSound->CreateSoundBuffer(&desc, &SecondaryBuffer, nullptr) < 0) {
      std::printf("CreateDirectSound - CreateSoundBuffer failed trying to create the SecondaryBuffer..\n");
      return false;
    }
  }

  ClearSecondaryBuffer();

  if (SecondaryBuffer->Play(0, 0, PlayLooping) != 0) {
    std::printf("CreateDirectSound - Failed to start the secondary buffer playing..\n");
    return false;
  }
  return true;
}

void ReleaseDirectSound() {
  // Releasing the buffer ends its playing; it is not stopped first.
  if (SecondaryBuffer) {
    SecondaryBuffer->Release();
    SecondaryBuffer = nullptr;
  }
  if (DirectSound) {
    DirectSound->Release();
    DirectSound = nullptr;
  }
}

// --- The timing thread -------------------------------------------------------

void FillRegion(void* region, uint32_t length) {
  const uint32_t frames = length / (2 * Channels);
  const uint32_t samples = frames * Channels;
  // A timed run ends on its exact frame: the ring gets no frame past it, and
  // the device gets silence from there on.
  uint32_t rendered = frames;
  if (TimedRunFrames > 0)
    rendered = static_cast<uint32_t>(std::clamp<int64_t>(TimedRunFrames - FramesDelivered, 0, frames));

  if (rendered > 0) OutputSeam.RenderSamples(static_cast<int32_t>(rendered), IntermediateBuffer);
  std::fill(IntermediateBuffer + rendered * Channels, IntermediateBuffer + samples, int16_t{0});
  std::memcpy(region, IntermediateBuffer, size_t{samples} * 2);
  if (rendered > 0) PutRingSamples(IntermediateBuffer, rendered * Channels);
  FramesDelivered += rendered;

  if (TimedRunFrames > 0 && FramesDelivered >= TimedRunFrames) TimedRunEnded.store(true);
}

void TimingPass() {
  if (!SecondaryBuffer) return;
  if (!WriteCursorCaptured) {
    SecondaryBuffer->GetCurrentPosition(nullptr, &WriteCursor);
    WriteCursorCaptured = true;
  }
  uint32_t play = 0;
  uint32_t write = 0;
  if (SecondaryBuffer->GetCurrentPosition(&play, &write) < 0) return;

  const uint32_t distance = WriteCursor > play ? StreamBufferBytes - WriteCursor + play
                                               : play - WriteCursor;
  if (distance < 16) return;

  void* region1 = nullptr;
  void* region2 = nullptr;
  uint32_t length1 = 0;
  uint32_t length2 = 0;
  SoundResult result = SecondaryBuffer->Lock(WriteCursor, distance, &region1, &length1, &region2,
                                             &length2, 0);
  if (result == SoundBufferLost) {
    // Restored now, refilled on a later pass.
    SecondaryBuffer->Restore();
    return;
  }
  if (result != 0) return;

  FillRegion(region1, length1);
  if (region2) FillRegion(region2, length2);
  // Whole locked lengths, even where a region's last bytes were no whole frame.
  WriteCursor = (WriteCursor + length1 + length2) % StreamBufferBytes;
  SecondaryBuffer->Unlock(region1, length1, region2, length2);

  if (RingWantsDraining() && !SetEvent(RingBufferEvent)) {
    std::printf("Error: Failed to signal ring buffer event!!\n");
    EndProcessFatally();
  }
}

int TimingThreadProc() {
  if (!TimingThreadRun.load()) return 0;
  do {
    TimingPass();
    // Every pass is followed by the sleep, one that did nothing too.
    SleepMilliseconds(static_cast<int>(TimingSleepMs));
  } while (TimingThreadRun.load());
  return 0;
}

bool StartTimingThread(uint32_t sleepMs) {
  TimingThreadRun.store(true);
  TimingSleepMs = sleepMs;
  return StartThread(TimingThread, [] { TimingThreadProc(); }, ThreadPriority::TimeCritical);
}

const char* TimingThreadPriority() { return TimingThread.Priority.load(); }

void StopTimingThread() {
  if (!ThreadStarted(TimingThread)) return;
  TimingThreadRun.store(false);
  // No time limit: nothing may touch the device or the ring once this returns.
  JoinThread(TimingThread);
}

void DeliverPartialRender() {
  if (!IntermediateBuffer || Channels == 0) return;
  const int64_t pending = OutputSeam.FramesRendered() - FramesDelivered;
  const int64_t room = StreamBufferBytes / (2 * Channels);
  if (pending <= 0 || pending > room) return;
  PutRingSamples(IntermediateBuffer, static_cast<uint32_t>(pending) * Channels);
  FramesDelivered += pending;
}
