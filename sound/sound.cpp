#include "sound.h"

#include <cstdint>

#include "audio_write_log.h"
#include "bus.h"
#include "machine.h"
#include "settings.h"

int64_t SampleClock;
int32_t SampleClockSlack;
std::atomic<int64_t> RenderedCycleCount;

// A call runs at most a frame's cycles and one more for each frame (the
// "-exact" clock), and an instruction (a WSYNC's line included) at each end.
int32_t RenderSamples(int32_t frames, int16_t* out) {
  if (AudioWriteLogOn) [[unlikely]]
    MakeRoomForAudioWrites(int64_t{frames} * (CyclesPerSample + 1) + 4 * CyclesPerScanLine);
  return RunMachine->Render(frames, out);
}

// The due time of frame n is n x (CyclesPerSample x SampleRate + CycleRemainder)
// / SampleRate cycles plus the slack, so this division is exact.
int64_t FramesRendered() {
  const int64_t rate = Settings.SampleRate;
  return (-SampleClock * rate - SampleClockSlack) / (int64_t{CyclesPerSample} * rate + CycleRemainder);
}
