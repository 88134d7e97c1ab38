// The timing thread's own state and steps, and the output's test seam: for
// output.cpp and the tests, not for the rest of the program.
//
// TimingThreadRun is written by the main thread (start, stop) and polled by
// the timing thread. Everything else here belongs to the timing thread while
// it runs; CreateDirectSound resets it on the main thread before the thread
// starts, and a test may set it while no thread runs.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sound.h"
#include "sound_device.h"

extern std::atomic<bool> TimingThreadRun;
extern uint32_t TimingSleepMs;
extern uint32_t WriteCursor;        // below StreamBufferBytes; 0 at start
extern bool WriteCursorCaptured;    // set on the first pass
// Frames the timing thread has put into the ring since the device was created.
extern int64_t FramesDelivered;
// What the priority request gave the running timing thread ("realtime",
// "raised", "normal"); none before it asked.
const char* TimingThreadPriority();

int TimingThreadProc();
void TimingPass();
void FillRegion(void* region, uint32_t length);

// The procedures that the output calls across its edges, each replaceable by
// a test; the defaults are the real ones. A test sets the fields it needs
// while no thread runs and puts the table back with OutputSeam = {}.
struct OutputSeams {
  int32_t (*RenderSamples)(int32_t frames, int16_t* out) = ::RenderSamples;
  int64_t (*FramesRendered)() = ::FramesRendered;
  // Where CreateDirectSound takes IntermediateBuffer from (memory that
  // std::free releases).
  void* (*AllocateIntermediateBuffer)(size_t bytes) = std::malloc;
  // Opens the device in place of the choice by name; none: by name.
  SoundStatus (*OpenDevice)(const char* name, PlaybackDevice** opened) = nullptr;
  // On Windows, makes DirectSound's device object in place of
  // DirectSoundCreate, with its arguments and its result (an HRESULT):
  // guid none for the default device, made an IDirectSound. Unused elsewhere.
  long (*CreateDirectSoundObject)(const void* guid, void** made) = nullptr;
};
extern OutputSeams OutputSeam;
