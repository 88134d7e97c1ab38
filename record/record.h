// Recording: the ring of played samples, the disk stream thread that drains it
// into the output file, the checked write path, and the WAV header.
//
// Who owns what. The main thread sets up the ring and opens the file (with its
// WAV header) before any thread starts, and finishes and closes the file and
// frees the ring after both threads are joined. In between the timing thread
// is the ring's only producer (PutRingSamples) and never waits, and the disk
// stream thread is its only consumer (DrainRing) and the only writer of the
// file: the file's state below passes to it at StartDiskStreamThread and back
// at the join in StopDiskStreamThread. Offline ("-fast") there is no thread:
// the main thread writes the file itself. No lock is taken; the totals are
// 32-bit atomics that wrap.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "threads.h"

// --- The ring ---------------------------------------------------------------
// RingBuffer, RingSize and RingMask are set by CreateRing (main thread) before
// the threads start and read-only until FreeRing, after they are joined.
extern int16_t* RingBuffer;
extern int32_t RingSize;  // smallest power of two >= 2 x channels x sampleRate
extern int32_t RingMask;  // RingSize - 1
// Stored only by the producer (release), loaded by the consumer (acquire).
extern std::atomic<uint32_t> RingWriteTotal;
// Stored only by the consumer, for the samples it wrote or gave up.
extern std::atomic<uint32_t> RingReadTotal;
// Set by the producer after a refill that leaves a tenth of the ring waiting
// (RingWantsDraining) and by StopDiskStreamThread; waited on by the consumer.
extern AutoResetEvent RingBufferEvent;

int32_t RingSizeFor(int32_t channels, int32_t sampleRate);
// Sets RingSize and RingMask, allocates RingBuffer filled with zeros and sets
// every total to 0; false (without a message) when the allocation fails.
bool CreateRing(int32_t channels, int32_t sampleRate);
void FreeRing();
// The producer's side: stores the samples at the positions after
// RingWriteTotal, then advances it in one release store. Wait-free.
void PutRingSamples(const int16_t* samples, uint32_t count);
// Whether a tenth of the ring (0.2 s of sound) waits unread: the producer
// wakes the disk stream thread only then, so that the thread makes a few
// large writes a second instead of one small one for each refill. The stop
// and a fatal end wake it for what is left. The ring's other 1.8 s still
// absorb a write that stalls for 1.5 s.
constexpr int32_t RingWakeFraction = 10;
bool RingWantsDraining();

// --- The output file and its checked write path -----------------------------
// Every write, seek, flush and close is checked. The first failure prints
// "Error: Writing output file '%s' failed: %s\n" and from then on nothing more
// is written; OutputFailed stays set and the run ends with exit code 1.
// OutputFailed, OutputBytes and OutputLimitReached belong to whoever writes
// the file at the time (see above); the main thread reads them after the join.
extern bool OutputFailed;
extern uint64_t OutputBytes;     // the file's length as written so far
// A WAV recording stopped at its 4 GiB limit: the run ends with exit code 1
// as after a failure, since what was asked for was not recorded.
extern bool OutputLimitReached;
// Creates or empties the file at path, unless it is the same file as keepPath
// (the ROM image being played, by device and inode, whatever either is
// called): then nothing is touched. False: startup prints the message, and
// OutputOpenError says why. The messages of the recording name the file by
// path itself, which must therefore outlive the open file.
bool OpenOutputFile(const char* path, const char* keepPath = nullptr);
const char* OutputOpenError();
// Whether path names the open recording itself (by identity, whatever the
// name), for the logs, which must not write into it.
bool PathIsOutputFile(const char* path);
bool OutputFileOpen();
// Appends count samples, little-endian, frame after frame. Refused once the
// output failed, and for a WAV file beyond its 4 GiB limit (one message).
void WriteSamples(const int16_t* samples, size_t count);
void CloseOutputFile();  // flush and close, checked

// --- A run that is ending ---------------------------------------------------
// Set once a stop has been requested, by the stop's signal handler itself
// (so it is a lock-free atomic), and never cleared. From then on the file may
// take its time no more: on Linux a write that it does not take within
// OutputStallMs gives the recording up rather than wait for a reader that may
// never read again. Read by whoever writes the file, only around a write.
extern std::atomic<bool> RecordingStopRequested;
constexpr int OutputStallMs = 1000;
// "Error: Output file '%s' takes no more data, the recording could not be
// finished..", printed once however many threads find it so. The file is
// left as it stands. Any thread may call it.
void ReportUnfinishedRecording();

// --- The disk stream thread -------------------------------------------------
bool StartDiskStreamThread();
// Returns only once the thread has drained the ring a last time and ended.
void StopDiskStreamThread();
// The same with a limit, for the fatal end: true when the thread ended within
// timeoutMs (and was joined); false when it is still stuck in the file, and
// then it is left to the end of the process.
bool StopDiskStreamThreadWithin(int timeoutMs);
void DrainRing();

// --- WAV --------------------------------------------------------------------
// The size fields always describe whole frames. In a file that can seek they
// are 0 when the header is written, brought up to date by
// UpdateWavSizesWhenDue while the recording runs (so that a killed run leaves
// a readable file) and set for good by FinishWavHeader, after a failed write
// as well. Into a pipe they are the largest values, written once.
// 44 after WriteWavHeader; -1 without a header. Written by the main thread
// with the header, before the disk stream thread starts; read-only after.
extern int32_t WavDataSizeOffset;
void WriteWavHeader(int32_t channels, int32_t sampleRate, int32_t bitsPerSample);
// By whoever writes the file at the time, after a write, when it is due (the
// file's position does not move): after the first samples, and then
// before the sizes would lag the data by more than a second of sound or by
// more than WavSizeUpdateMs of wall time. A render offline makes minutes of
// sound a second, so wall time alone would leave most of it uncovered; a
// live run makes a second a second, and the wall time rules there.
void UpdateWavSizesWhenDue();
constexpr int WavSizeUpdateMs = 500;
void FinishWavHeader();
