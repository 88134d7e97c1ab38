// The sample generator: joins console time to sound time.
//
// Only the thread that renders (the timing thread, or the main thread when
// rendering offline) calls RenderSamples; it alone steps the processor and
// changes SampleClock. No allocation, no lock, integer arithmetic only.
#pragma once
#include <cstdint>

// Counts down from 0 by CyclesPerSample per frame written: the negated time at
// which the next frame is due. 64 bits, like CycleCount: it never wraps.
extern int64_t SampleClock;

// Writes exactly frames x channels samples to out, stepping the processor
// between frames, and returns the number of instructions executed. Every call
// ends with one instruction after its last frame.
int32_t RenderSamples(int32_t frames, int16_t* out);

// Frames written since startup: -SampleClock / CyclesPerSample.
int64_t FramesRendered();
