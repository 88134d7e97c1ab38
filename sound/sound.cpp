#include "sound.h"

#include <algorithm>
#include <cstdint>

#include "audio_write_log.h"
#include "bus.h"
#include "console.h"
#include "frame_watch.h"
#include "machine.h"
#include "settings.h"
#include "song_end.h"

int64_t SampleClock;
int32_t SampleClockSlack;
std::atomic<int64_t> RenderedCycleCount;

// With the loop watch on TV frames (frame_watch.h), each call of the run
// ends at the first frame due at or after a TV frame's start, and the
// state is taken there, outside the run.
static int32_t RenderWatchingTvFrames(int32_t frames, int16_t* out) {
  const int32_t channels = Settings.Channels();
  int32_t steps = 0;
  int32_t done = 0;
  while (done < frames) {
    if (NextTvFrameWatch == INT64_MIN) return steps + RunMachine->Render(frames - done, out + int64_t{done} * channels);
    const int64_t next = FramesRendered();
    const int64_t due = FramesBeforeCycle(Cpu.CyclePeriod - NextTvFrameWatch);
    if (due < next) {
      WatchTvFrame(Cpu);
      continue;
    }
    const int32_t part = static_cast<int32_t>(std::min<int64_t>(frames - done, due - next + 1));
    steps += RunMachine->Render(part, out + int64_t{done} * channels);
    done += part;
    if (next + part == due + 1) WatchTvFrame(Cpu);
  }
  return steps;
}

// A call runs at most a frame's cycles and one more for each frame (the
// "-exact" clock), and an instruction (a WSYNC's line included) at each end.
int32_t RenderSamples(int32_t frames, int16_t* out) {
  if (AudioWriteLogOn) [[unlikely]]
    MakeRoomForAudioWrites(int64_t{frames} * (CyclesPerSample + 1) + 4 * CyclesPerScanLine);
  if (NextTvFrameWatch == INT64_MIN) [[likely]] return RunMachine->Render(frames, out);
  return RenderWatchingTvFrames(frames, out);
}

// The due time of frame n is n x (CyclesPerSample x SampleRate + CycleRemainder)
// / SampleRate cycles plus the slack, so this division is exact.
int64_t FramesRendered() {
  const int64_t rate = Settings.SampleRate;
  return (-SampleClock * rate - SampleClockSlack) / (int64_t{CyclesPerSample} * rate + CycleRemainder);
}
