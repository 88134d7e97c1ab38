// The recording's internals and its test seam: for ring.cpp, outfile.cpp and
// the tests, not for the rest of the program.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "record.h"

// Near an overrun the producer may overwrite samples the consumer is copying
// out. The producer announces each refill in RingClaimTotal (RingWriteTotal +
// the refill) before it stores a sample; the consumer copies a bounded chunk,
// then reads the claim and gives up the chunk when the producer may have
// reached it, so a sample that was overwritten never reaches the file and the
// producer never waits. CreateRing zeroes it with the totals; a test that
// sets the totals by hand sets it with them.
extern std::atomic<uint32_t> RingClaimTotal;
// DrainRing copies the ring out through a buffer of this many samples: each
// of the (at most two) ring segments goes to the file in writes of this size.
constexpr int32_t DrainChunkSamples = 8192;

// A WAV file ends before it would pass this length (its size fields are 32
// bits); tests lower it. A raw file has no limit.
extern uint64_t OutputLimitBytes;

// The procedures that the recording calls across its edges, each replaceable
// by a test; the defaults are the real ones. A test sets the fields it needs
// while no thread runs and puts the table back with RecordSeam = {}.
struct RecordSeams {
  // Where DrainRing hands the samples it took out of the ring.
  void (*DrainRingWrite)(const int16_t* samples, size_t count) = WriteSamples;
};
extern RecordSeams RecordSeam;
