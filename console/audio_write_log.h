// The log of the audio register writes ("-log", "-notes"): the buses hand
// each write to AUDC0, AUDC1, AUDF0, AUDF1, AUDV0 and AUDV1, and each VSYNC
// start, to a bounded queue of small records, and the disk path takes them
// out and formats them (record/register_log.h). The rendering thread only
// stores a record; nothing is formatted or written on it.
//
// The buses ask AudioWriteLogOn on the paths they already take apart from
// the common one (an audio register's write, a VSYNC start), so a run
// without a log pays one predictable test there and nothing per
// instruction. The writes are handed over as values (the count, the
// register, the byte), never the run's state, which stays in host
// registers.
//
// Threads: StartAudioWriteLog and StopAudioWriteLog run on the main thread
// while no other thread touches the log. In between the rendering thread is
// the only producer (LogAudioWrite, LogVsyncStart) and the disk path the
// only consumer (TakeAudioWrites): the disk stream thread in a live run, the
// main thread's offline loop under "-fast". AudioWriteLogOn is written only
// by the main thread before the rendering thread starts and after it ends.
#pragma once
#include <cstddef>
#include <cstdint>

extern bool AudioWriteLogOn;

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

// When the queue is full, the producer calls this and then looks again; it
// returns once the consumer may have made room. The front end sets it
// before the run: a live run wakes the disk stream thread and waits for it,
// an offline one empties the queue into the files itself (the main thread
// is the disk path there). Never a record dropped.
extern void (*AudioWriteQueueFull)();

// Allocates the queue, empty, and turns the log on for writes timed from
// `cyclePeriod` (the processor's, at the run's reset); false when it cannot
// be allocated. StopAudioWriteLog turns it off and frees it.
bool StartAudioWriteLog(int64_t cyclePeriod);
void StopAudioWriteLog();

// The producer's side, on the rendering thread: a write of `value` to the
// audio register `r` (AUDC0..AUDV1, bus.h) at cycle count `count`, and a
// VSYNC start there.
void LogAudioWrite(int64_t count, uint8_t r, uint8_t value);
void LogVsyncStart(int64_t count, uint8_t value);
// The minimal machine's write of `value` to TIA register `r` (never WSYNC),
// whose VSYNC cell held `vsyncBefore`: an audio register's write, or a VSYNC
// start, is logged; anything else is not.
void LogMinimalTiaWrite(int64_t count, uint8_t r, uint8_t value, uint8_t vsyncBefore);

// The consumer's side: moves up to `max` of the oldest records into `out`
// and returns how many.
size_t TakeAudioWrites(uint64_t* out, size_t max);
