#include "sound.h"

#include <cstdint>

#include "machine.h"
#include "settings.h"

int64_t SampleClock;
int32_t SampleClockSlack;
std::atomic<int64_t> RenderedCycleCount;

int32_t RenderSamples(int32_t frames, int16_t* out) { return RunMachine->Render(frames, out); }

// The due time of frame n is n x (CyclesPerSample x SampleRate + CycleRemainder)
// / SampleRate cycles plus the slack, so this division is exact.
int64_t FramesRendered() {
  const int64_t rate = Settings.SampleRate;
  return (-SampleClock * rate - SampleClockSlack) / (int64_t{CyclesPerSample} * rate + CycleRemainder);
}
