// Recording: the ring of played samples, the disk stream thread that drains it
// into the output file, the checked write path, and the WAV header.
//
// The timing thread is the ring's only producer (PutRingSamples) and never
// waits; the disk stream thread is its only consumer (DrainRing) and the only
// writer of the output file while it runs. The main thread sets up the ring
// and opens the file before any thread starts, writes the WAV header before
// the disk stream thread starts, and finishes and closes the file after it
// stopped. No lock is taken; the totals are 32-bit atomics that wrap.
//
// Near an overrun the producer may overwrite samples the consumer is copying
// out. The producer announces each refill in RingClaimTotal before it stores
// a sample; the consumer copies a bounded chunk, then reads the claim and
// gives up the chunk when the producer may have reached it, so a sample that
// was overwritten never reaches the file and the producer never waits.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "threads.h"

// --- The ring ---------------------------------------------------------------
extern int16_t* RingBuffer;
extern int32_t RingSize;  // smallest power of two >= 2 x channels x sampleRate
extern int32_t RingMask;  // RingSize - 1
extern std::atomic<uint32_t> RingWriteTotal;  // stored only by the producer (release)
extern std::atomic<uint32_t> RingReadTotal;   // stored only by the consumer
extern AutoResetEvent RingBufferEvent;
// RingWriteTotal + the refill being stored: set by the producer before the
// refill's first sample. Whoever sets the totals by hand sets it with them.
extern std::atomic<uint32_t> RingClaimTotal;
// DrainRing copies the ring out through a buffer of this many samples: each
// of the (at most two) ring segments goes to the file in writes of this size.
constexpr int32_t DrainChunkSamples = 8192;

int32_t RingSizeFor(int32_t channels, int32_t sampleRate);
// Sets RingSize and RingMask and allocates RingBuffer filled with zeros; false
// (without a message) when the allocation fails.
bool CreateRing(int32_t channels, int32_t sampleRate);
void FreeRing();
// The producer's side: stores the samples at the positions after
// RingWriteTotal, then advances it in one release store. Wait-free.
void PutRingSamples(const int16_t* samples, uint32_t count);

// --- The output file and its checked write path -----------------------------
// Every write, seek, flush and close is checked. The first failure prints
// "Error: Writing output file '%s' failed: %s\n" and from then on nothing more
// is written; OutputFailed stays set and the run ends with exit code 1.
extern bool OutputFailed;
extern uint64_t OutputBytes;  // the file's length as written so far
// A WAV file ends before it would pass this length (its size fields are 32
// bits); tests lower it. A raw file has no limit.
extern uint64_t OutputLimitBytes;
extern bool OutputLimitReached;  // a WAV recording stopped at the limit
// Creates or empties the file at path, unless it is the same file as keepPath
// (the ROM image being played, by device and inode, whatever either is
// called): then nothing is touched. False: startup prints the message, and
// OutputOpenError says why.
bool OpenOutputFile(const char* path, const char* keepPath = nullptr);
const char* OutputOpenError();
bool OutputFileOpen();
// True when the open output file is the file behind descriptor fd.
bool OutputIsFile(int fd);
// Appends count samples, little-endian, frame after frame. Refused once the
// output failed, and for a WAV file beyond its 4 GiB limit (one message).
void WriteSamples(const int16_t* samples, size_t count);
void CloseOutputFile();  // flush and close, checked

// --- The disk stream thread -------------------------------------------------
bool StartDiskStreamThread();
// Returns only once the thread has drained the ring a last time and ended.
void StopDiskStreamThread();
void DrainRing();
// Where DrainRing hands the samples it took out of the ring: WriteSamples,
// unless a test looks at the writes themselves.
extern void (*DrainRingWrite)(const int16_t* samples, size_t count);

// --- WAV --------------------------------------------------------------------
// The size fields always describe whole frames. In a file that can seek they
// are 0 when the header is written, brought up to date by UpdateWavSizes
// while the recording runs (so that a killed run leaves a readable file) and
// set for good by FinishWavHeader, after a failed write as well. Into a pipe
// they are the largest values, written once.
extern int32_t WavDataSizeOffset;  // 44 after WriteWavHeader; -1 without a header
void WriteWavHeader(int32_t channels, int32_t sampleRate, int32_t bitsPerSample);
// By whoever writes the file at the time (the disk stream thread, or the
// offline renderer); the file's position does not move.
void UpdateWavSizes();
// Often enough that the sizes are never more than a second behind.
constexpr int WavSizeUpdateMs = 500;
void FinishWavHeader();
