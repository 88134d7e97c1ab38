// Test support: a sample generator in place of the real one, put into the
// output's seam (output_internal.h) by ResetFakeRender. Every sample it
// writes tells its own place in the run (sample k of the run is FakeSample(k)),
// so a test can see that the device and the ring got every frame once, in
// order. It can also stop in the middle of a call as a fatal end would.
#pragma once
#include <cstdint>

int16_t FakeSample(int64_t index);

// Samples written since ResetFakeRender.
extern int64_t FakeSamplesRendered;
// When set, the render that reaches this many frames in all stops right
// there: it calls DeliverPartialRender, as the fatal path does, and throws
// FakeFatalEnd instead of ending the process.
extern int64_t FakeFatalAtFrame;
struct FakeFatalEnd {};

// Starts the fake from frame 0 and puts it in the seam in place of the real
// generator (OutputSeam = {} puts the real one back). The run is mono until
// RunChannels says otherwise.
void ResetFakeRender();

// The settings of a run of so many channels, as startup makes them, which is
// what the fake renders and the timing thread frames by; gives the count
// back, for CreateDirectSound.
int32_t RunChannels(int32_t channels);

// Instead of the hash, a sine of this frequency at this sample rate, at a
// quarter of full scale (both channels alike); 0: the hash.
extern double FakeToneHz;
extern int32_t FakeToneRate;
// Called at the start of every render, on the rendering thread.
extern void (*FakeRenderHook)();
