// The sample generator: joins console time to sound time.
//
// Only the thread that renders (the timing thread, or the main thread when
// rendering offline) calls RenderSamples; it alone steps the processor and
// changes SampleClock and SampleClockSlack, which startup zeroes on the main
// thread before that thread starts. No allocation, no lock, integer
// arithmetic only. What it renders with (the channel count, CyclesPerSample,
// CycleRemainder, LevelSamples, SampleRate) is in settings.h.
#pragma once
#include <atomic>
#include <cstdint>

// Counts down from 0 by CyclesPerSample per frame written: the negated time at
// which the next frame is due. 64 bits, like CycleCount: it never wraps.
extern int64_t SampleClock;
// With "-exact" (CycleRemainder > 0) frame n is due at the first whole cycle
// at or after n x CpuCyclesPerSecond / SampleRate: SampleClock then steps by
// CyclesPerSample or one more, and SampleClockSlack is how far past the exact
// time the due cycle lies, in 1/SampleRate cycle (0..SampleRate-1). Without
// it the slack stays 0.
extern int32_t SampleClockSlack;

// The processor's CycleCount as the last call of RenderSamples left it, for
// the spinner on the main thread: the processor's record itself belongs to
// the thread that renders.
extern std::atomic<int64_t> RenderedCycleCount;

// Writes exactly frames x channels samples to out, stepping the run's machine
// (machine.h: RunMachine) between frames, and returns the number of
// instructions executed. Every call on the minimal machine ends with one
// instruction after its last frame; on the real console it ends at the
// instruction that made its last frame due (sound_internal.h).
int32_t RenderSamples(int32_t frames, int16_t* out);

// Frames written since startup, worked back from SampleClock.
int64_t FramesRendered();
