// Live output: the audio device with its looping stream buffer, and the timing
// thread that keeps it filled and copies every played sample into the ring.
//
// CreateDirectSound and ReleaseDirectSound run on the main thread, before and
// after the timing thread. The timing thread alone runs the sample generator
// (and so the processor) and alone uses the device buffer and
// IntermediateBuffer; a pass allocates nothing, prints nothing and never
// blocks on the device.
//
// The device is the audio layer of sound_device.h: ALSA, the clock-paced
// "null" device, or whatever a test installed.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sound_device.h"

extern SoundDevice* DirectSound;     // the opened device, or none
extern SoundBuffer* SecondaryBuffer; // the looping buffer that plays, or none

extern uint32_t Channels;           // as CreateDirectSound received it
extern uint32_t StreamBufferBytes;  // the looping buffer's length: whole frames
extern int16_t* IntermediateBuffer; // StreamBufferBytes long, zero-filled

// (2 x channels x sampleRate x latencyMs) / 1000, cut down to whole frames.
uint32_t StreamBufferBytesFor(int32_t sampleRate, int32_t channels, int32_t latencyMs);

// device: the "-dev" name; null for the system's default output, "null" for
// the silent device paced by the monotonic clock. Prints its own message and
// returns false on failure.
bool CreateDirectSound(const char* device, int32_t sampleRate, int32_t channels,
                       int32_t latencyMs);
void ReleaseDirectSound();

// A timed run: once this many frames have gone to the device and the ring, the
// timing thread renders no more and sets TimedRunEnded. 0: no limit.
extern int64_t TimedRunFrames;
extern std::atomic<bool> TimedRunEnded;

bool StartTimingThread(uint32_t sleepMs);
// Returns only once the thread has ended.
void StopTimingThread();

// For a fatal end inside RenderSamples on the timing thread: puts the frames
// the interrupted render had already written into the ring, so that the
// recording holds everything up to the fatal instruction.
void DeliverPartialRender();

// --- The timing thread's state and steps, open to tests ---------------------
extern std::atomic<bool> TimingThreadRun;
extern uint32_t TimingSleepMs;
extern uint32_t WriteCursor;        // below StreamBufferBytes; 0 at start
extern bool WriteCursorCaptured;    // set on the first pass
// Frames the timing thread has put into the ring since the device was created.
extern int64_t FramesDelivered;
// What RaiseThreadPriority gave the running timing thread ("realtime",
// "raised", "normal"); none before it started.
extern std::atomic<const char*> TimingThreadPriority;

int TimingThreadProc();
void TimingPass();
void FillRegion(void* region, uint32_t length);

// Where CreateDirectSound takes IntermediateBuffer from (memory that std::free
// releases); tests make it fail.
extern void* (*AllocateIntermediateBuffer)(size_t bytes);
