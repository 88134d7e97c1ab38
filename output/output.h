// Live output: the audio device with its looping stream buffer, and the timing
// thread that keeps it filled and copies every played sample into the ring.
//
// The device is the audio layer of sound_device.h: ALSA or DirectSound, the
// clock-paced "null" device, or whatever a test installed. A pass of the
// timing thread allocates nothing, prints nothing and never blocks on the
// device.
//
// Who owns what. The main thread runs CreateDirectSound before
// StartTimingThread and ReleaseDirectSound after StopTimingThread; in between
// the timing thread alone uses the device, SecondaryBuffer and
// IntermediateBuffer and runs the sample generator (and so the processor).
// Ownership passes at the thread's start and back at its join.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sound_device.h"

// The opened device and its looping buffer, or none: set by CreateDirectSound
// and cleared by ReleaseDirectSound, both on the main thread.
extern PlaybackDevice* DirectSound;
extern StreamBuffer* SecondaryBuffer;

// Fixed by CreateDirectSound for the rest of the run; read by the timing
// thread, which frames what it renders by Settings.Channels(), as the sample
// generator does.
extern uint32_t StreamBufferBytes;  // the looping buffer's length: whole frames
// StreamBufferBytes long and zero-filled by CreateDirectSound; only the timing
// thread writes it while it runs. It lives until the process ends, so that a
// fatal end on the timing thread can still read it.
extern int16_t* IntermediateBuffer;

// (2 x channels x sampleRate x latencyMs) / 1000, cut down to whole frames.
uint32_t StreamBufferBytesFor(int32_t sampleRate, int32_t channels, int32_t latencyMs);

// device: the "-dev" name; null for the system's default output, "null" for
// the silent device paced by the monotonic clock. Prints its own message and
// returns false on failure. channels is Settings.Channels(), the count that
// the sample generator renders and the timing thread frames by.
bool CreateDirectSound(const char* device, int32_t sampleRate, int32_t channels,
                       int32_t latencyMs);
void ReleaseDirectSound();

// A timed run: once this many frames have gone to the device and the ring, the
// timing thread renders no more and sets TimedRunEnded. 0: no limit. Set by
// the main thread before StartTimingThread; TimedRunEnded is written by the
// timing thread and polled by the main thread's wait loop.
extern int64_t TimedRunFrames;
extern std::atomic<bool> TimedRunEnded;

bool StartTimingThread(uint32_t sleepMs);
// Returns only once the thread has ended.
void StopTimingThread();

// For a fatal end inside RenderSamples, on the timing thread: puts the frames
// the interrupted render had already written into the ring, so that the
// recording holds everything up to the fatal instruction.
void DeliverPartialRender();
