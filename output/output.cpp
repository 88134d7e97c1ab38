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
#include "settings.h"
#include "song_end.h"
#include "sound.h"

PlaybackDevice* DirectSound = nullptr;
StreamBuffer* SecondaryBuffer = nullptr;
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
  uint32_t bytes = 0;
  SecondaryBuffer->Size(&bytes);
  for (;;) {
    LockedRegions regions;
    const SoundStatus status = SecondaryBuffer->Lock(0, bytes, &regions);
    if (status == SoundStatus::Lost) {
      if (Succeeded(SecondaryBuffer->Restore())) continue;
      return;
    }
    if (status != SoundStatus::Ok) return;
    if (regions.first && regions.firstBytes) std::memset(regions.first, 0, regions.firstBytes);
    if (regions.second && regions.secondBytes) std::memset(regions.second, 0, regions.secondBytes);
    SecondaryBuffer->Unlock(regions);
    return;
  }
}

bool CreateDirectSound(const char* device, int32_t sampleRate, int32_t channels, int32_t latencyMs) {
  // A new device: the timing thread takes its write position afresh.
  WriteCursor = 0;
  WriteCursorCaptured = false;
  FramesDelivered = 0;
  TimedRunEnded.store(false);

  if (!Succeeded(OpenPlaybackDevice(device, &DirectSound))) {
    std::printf("CreateDirectSound - DirectSoundCreate failed..\n");
    return false;
  }
  if (!Succeeded(DirectSound->RequestPriority())) {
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

  // The device's mix only takes the output format, always two channels.
  OutputMix* mix = nullptr;
  if (!Succeeded(DirectSound->OpenMix(&mix))) {
    std::printf("CreateDirectSound - CreateSoundBuffer failed trying to create the PrimaryBuffer..\n");
    return false;
  }
  const uint32_t rate = static_cast<uint32_t>(sampleRate);
  const SoundStatus formatStatus = mix->SetFormat(StreamFormat{2, rate});
  mix->Close();
  if (!Succeeded(formatStatus)) {
    std::printf("CreateDirectSound - Primary Buffer SetFormat failed..\n");
    return false;
  }

  // A buffer that the device mixes itself is asked for first. No Windows
  // since Vista has one to give, nor has Wine: then the same buffer, mixed
  // in software, and only when that is refused too does the setup fail.
  StreamRequest request{StreamFormat{static_cast<uint16_t>(channels), rate}, StreamBufferBytes, true};
  if (!Succeeded(DirectSound->OpenStream(request, &SecondaryBuffer))) {
    request.mixedByDevice = false;
    SecondaryBuffer = nullptr;
    if (!Succeeded(DirectSound->OpenStream(request, &SecondaryBuffer))) {
      std::printf("CreateDirectSound - CreateSoundBuffer failed trying to create the SecondaryBuffer..\n");
      return false;
    }
  }

  ClearSecondaryBuffer();

  if (SecondaryBuffer->Play() != SoundStatus::Ok) {
    std::printf("CreateDirectSound - Failed to start the secondary buffer playing..\n");
    return false;
  }
  return true;
}

void ReleaseDirectSound() {
  // Closing the stream ends its playing; it is not stopped first.
  if (SecondaryBuffer) {
    SecondaryBuffer->Close();
    SecondaryBuffer = nullptr;
  }
  if (DirectSound) {
    DirectSound->Close();
    DirectSound = nullptr;
  }
}

// --- The timing thread -------------------------------------------------------

void FillRegion(void* region, uint32_t length) {
  const uint32_t channels = static_cast<uint32_t>(Settings.Channels());
  const uint32_t frames = length / (2 * channels);
  const uint32_t samples = frames * channels;
  // A timed run ends on its exact frame: the ring gets no frame past it, and
  // the device gets silence from there on.
  uint32_t rendered = frames;
  int64_t limit = TimedRunFrames > 0 ? TimedRunFrames : INT64_MAX;
  if (SongEndWatched) limit = std::min(limit, SongEndFrame);
  if (limit != INT64_MAX)
    rendered = static_cast<uint32_t>(std::clamp<int64_t>(limit - FramesDelivered, 0, frames));

  if (rendered > 0) OutputSeam.RenderSamples(static_cast<int32_t>(rendered), IntermediateBuffer);
  // A song's end may turn up inside this render (song_end.h): what lies past
  // it is dropped, and the fade laid on what remains.
  if (SongEndWatched && rendered > 0) {
    SettleSongEnd(FramesDelivered + rendered, FramesDelivered);
    if (SongEndFrame != INT64_MAX) {
      rendered = static_cast<uint32_t>(std::clamp<int64_t>(SongEndFrame - FramesDelivered, 0, rendered));
      FadeSongFrames(IntermediateBuffer, FramesDelivered, rendered, static_cast<int32_t>(channels));
    }
  }
  std::fill(IntermediateBuffer + rendered * channels, IntermediateBuffer + samples, int16_t{0});
  std::memcpy(region, IntermediateBuffer, size_t{samples} * 2);
  if (rendered > 0) PutRingSamples(IntermediateBuffer, rendered * channels);
  FramesDelivered += rendered;

  if (TimedRunFrames > 0 && FramesDelivered >= TimedRunFrames) TimedRunEnded.store(true);
  if (SongEndWatched && FramesDelivered >= SongEndFrame) TimedRunEnded.store(true);
}

void TimingPass() {
  if (!SecondaryBuffer) return;
  if (!WriteCursorCaptured) {
    SecondaryBuffer->Positions(nullptr, &WriteCursor);
    WriteCursorCaptured = true;
  }
  uint32_t play = 0;
  uint32_t write = 0;
  if (!Succeeded(SecondaryBuffer->Positions(&play, &write))) return;

  const uint32_t distance = WriteCursor > play ? StreamBufferBytes - WriteCursor + play
                                               : play - WriteCursor;
  if (distance < 16) return;

  LockedRegions regions;
  const SoundStatus status = SecondaryBuffer->Lock(WriteCursor, distance, &regions);
  if (status == SoundStatus::Lost) {
    // Restored now, refilled on a later pass.
    SecondaryBuffer->Restore();
    return;
  }
  if (status != SoundStatus::Ok) return;

  FillRegion(regions.first, regions.firstBytes);
  if (regions.second) FillRegion(regions.second, regions.secondBytes);
  // Whole locked lengths, even where a region's last bytes were no whole frame.
  WriteCursor = (WriteCursor + regions.firstBytes + regions.secondBytes) % StreamBufferBytes;
  SecondaryBuffer->Unlock(regions);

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
  if (!IntermediateBuffer) return;
  const int64_t channels = Settings.Channels();
  const int64_t pending = OutputSeam.FramesRendered() - FramesDelivered;
  const int64_t room = StreamBufferBytes / (2 * channels);
  if (pending <= 0 || pending > room) return;
  PutRingSamples(IntermediateBuffer, static_cast<uint32_t>(pending * channels));
  FramesDelivered += pending;
}
