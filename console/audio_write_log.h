// The log of the audio register writes ("-log", "-notes"): the buses hand
// each write to AUDC0, AUDC1, AUDF0, AUDF1, AUDV0 and AUDV1, and each VSYNC
// start, to a bounded queue of small records, and the disk path takes them
// out and formats them (record/register_log.h). The rendering thread only
// stores a record; nothing is formatted or written on it.
//
// The buses ask AudioWriteLogOn on the paths they already take apart from
// the common one (an audio register's write, a VSYNC start), so a run
// without a log pays one predictable test there and nothing per
// instruction; with a log, a write is a store inline, no call, so the
// run's state stays in host registers either way.
//
// Threads: StartAudioWriteLog and StopAudioWriteLog run on the main thread
// while no other thread touches the log. In between the rendering thread is
// the only producer (LogAudioWrite, LogVsyncStart) and the disk path the
// only consumer (TakeAudioWrites): the disk stream thread in a live run, the
// main thread's offline loop under "-fast". AudioWriteLogOn is written only
// by the main thread before the rendering thread starts and after it ends.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

extern bool AudioWriteLogOn;
// The real console's bus writes AUDV0 and AUDV1 inline from this register
// number on: AUDV0 without a log, none with one (then they go out of line,
// through WriteTiaAudio, tia_audio.h). Set with AudioWriteLogOn.
extern uint8_t TiaInlineVolume;

// One record: the write's cycle (CyclePeriod - CycleCount, 53 bits), what
// was written (AudioWriteKind) and the byte as written.
enum AudioWriteKind : uint8_t {
  // AUDC0, AUDC1, AUDF0, AUDF1, AUDV0, AUDV1: the register number - AUDC0.
  AudioWriteAudc0 = 0,
  AudioWriteAudv1 = 5,
  // A VSYNC start: bit 1 of VSYNC set where it was clear (the byte is the one written).
  AudioWriteVsyncStart = 6,
};
struct AudioWrite {
  int64_t Cycle;
  uint8_t Kind;
  uint8_t Value;
};
[[gnu::always_inline]] inline uint64_t PackAudioWrite(int64_t cycle, unsigned kind, uint8_t value) {
  return uint64_t(cycle) << 11 | uint64_t(kind) << 8 | value;
}
[[gnu::always_inline]] inline AudioWrite UnpackAudioWrite(uint64_t record) {
  return AudioWrite{int64_t(record >> 11), uint8_t(record >> 8 & 7), uint8_t(record)};
}

// The queue holds this many records (16 MiB): more than two seconds of
// console time of the busiest program there can be (a store every three
// cycles, or two every five of a read-modify-write, reach at most about
// 0.43 writes a cycle), so the disk path, which empties it at least every
// render block (at most two seconds, "-l 2000") or every fifth of a
// second, never lets it fill in practice.
constexpr uint32_t AudioWriteQueueSize = 1u << 21;

// The producer stores its records without asking for room, so that a write
// costs the run no call: before each render call the rendering thread makes
// room for as many as the call can store (MakeRoomForAudioWrites). A store
// takes 3 cycles at the least, and no instruction stores more than 3 bytes
// in 7 cycles (BRK), so a stretch of `cycles` cycles stores at most
// cycles x 3 / 7 records, VSYNC starts included.
constexpr int64_t MaxAudioWrites(int64_t cycles) { return cycles * 3 / 7 + 3; }

// While the queue has less room than the coming render call may need, the
// producer calls this and looks again; it returns once the consumer may
// have made room. The front end sets it before the run: a live run wakes
// the disk stream thread and waits for it, an offline one empties the queue
// into the files itself (the main thread is the disk path there). Never a
// record dropped.
extern void (*AudioWriteQueueFull)();

// Allocates the queue, empty, and turns the log on for writes timed from
// `cyclePeriod` (the processor's, at the run's reset); false when it cannot
// be allocated. StopAudioWriteLog turns it off and frees it.
bool StartAudioWriteLog(int64_t cyclePeriod);
void StopAudioWriteLog();

// The rendering thread, before a render call of `cycles` cycles at most:
// waits until the queue has room for MaxAudioWrites(cycles).
void MakeRoomForAudioWrites(int64_t cycles);

// The producer's side, on the rendering thread, inline in the buses: a
// store to the next cell, published by a release store of the total.
extern uint64_t* AudioWriteQueue;
extern std::atomic<uint32_t> AudioWriteQueueWritten;
extern int64_t AudioWriteOrigin;  // the run's CyclePeriod
constexpr uint32_t AudioWriteQueueMask = AudioWriteQueueSize - 1;

[[gnu::always_inline]] inline void PutAudioWrite(int64_t count, unsigned kind, uint8_t value) {
  const uint32_t written = AudioWriteQueueWritten.load(std::memory_order_relaxed);
  AudioWriteQueue[written & AudioWriteQueueMask] = PackAudioWrite(AudioWriteOrigin - count, kind, value);
  AudioWriteQueueWritten.store(written + 1, std::memory_order_release);
}
// A write of `value` to the audio register AUDC0 + `kind` (bus.h) at cycle
// count `count`, and a VSYNC start there.
[[gnu::always_inline]] inline void LogAudioWrite(int64_t count, unsigned kind, uint8_t value) {
  PutAudioWrite(count, kind, value);
}
[[gnu::always_inline]] inline void LogVsyncStart(int64_t count, uint8_t value) {
  PutAudioWrite(count, AudioWriteVsyncStart, value);
}

// The same out of line, for the real console's bus, where the store's code
// inline would crowd the run's registers.
void LogVsyncStartOutOfLine(int64_t count, uint8_t value);

// The consumer's side: moves up to `max` of the oldest records into `out`
// and returns how many.
size_t TakeAudioWrites(uint64_t* out, size_t max);
