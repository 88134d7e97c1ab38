// The sample generator's internals: the frame writer that each machine's
// render instantiates (machine_minimal.cpp, machine_real_console.cpp), for
// those files and the tests, not for the rest of the program.
#pragma once
#include <cstdint>

#include "settings.h"
#include "sound.h"

// A machine's render is RenderOn<On>, each machine run by its own
// instantiation, so that none asks which machine it is on every
// instruction. On gives the state its processor runs on (State), runs it
// (Run) and says the two channels' levels (0..15) for a frame due at cycle
// count `due` (Levels). The run works on a copy of the state and writes it
// back at its end (core.h: Run), so Levels is handed the copy. On may say
// that a call ends at its last frame (EndsAtItsLastFrame); otherwise it ends
// one instruction after it.
template <class On>
constexpr bool EndsAtItsLastFrame() {
  if constexpr (requires { On::EndsAtItsLastFrame; }) {
    return On::EndsAtItsLastFrame;
  } else {
    return false;
  }
}

// What one call writes into, and what else a frame needs, in memory for the
// call: only a frame touches it, so the run keeps its host registers for the
// processor's own.
struct FrameTarget {
  int16_t* out;
  int64_t index;  // the next sample's place in out
  int64_t total;  // samples in the call
  int32_t slack;  // as in SampleClockSlack, kept up to date with it
  int32_t channels;
  int32_t sampleRate;
  int32_t remainder;
  const int16_t* levelSamples;  // LevelSamples
};
inline FrameTarget RenderTarget;

// The frames of one call, written from inside the processor's run: called
// after every instruction, it costs one compare until a frame is due. The run
// copies it in and back out, so its two fields live in host registers
// meanwhile.
template <class On>
struct FrameWriter {
  // The next frame's due cycle, as in SampleClock, which is kept up to date
  // at every frame (with the slack) for FramesRendered and the fatal end.
  // Once the last frame is written, the largest count: any instruction
  // reaches it, and the one after the last frame ends the run.
  int64_t due;
  int32_t steps;  // instructions run

  // A frame is due once the elapsed time has reached its sample time: it is
  // written after the first instruction that ends at or after the sample's
  // first cycle. Every instruction before that one ended before it; that
  // instruction's own accesses, timed at its end, are at the sample's time
  // when it ends exactly there, and later when it ends past it. The minimal
  // machine hears the registers as that instruction left them, whichever it
  // is; the real console's TIA hears them as they stood at the sample's time,
  // a write that ends on the sample's first cycle included (tia_audio.h).
  // Several frames may be due after one long instruction or a WSYNC jump.
  template <class State>
  [[gnu::always_inline]] void WriteDueFrames(State& cpu) {
    FrameTarget& to = RenderTarget;
    while (cpu.CycleCount <= due) {
      int left, right;
      On::Levels(cpu, due, left, right);
      // The run's mix, worked out for every level beforehand (settings.h).
      if (to.channels == 2) {
        to.out[to.index] = to.levelSamples[left];
        to.out[to.index + 1] = to.levelSamples[right];
      } else {
        to.out[to.index] = to.levelSamples[left + right];
      }
      due -= CyclesPerSample;
      // The exact time moved on by CyclesPerSample + remainder/sampleRate
      // cycles: when the slack cannot absorb that fraction, the due cycle is
      // one later. Never taken without "-exact".
      to.slack -= to.remainder;
      if (to.slack < 0) {
        to.slack += to.sampleRate;
        due -= 1;
      }
      SampleClock = due;
      SampleClockSlack = to.slack;
      to.index += to.channels;
      // Frames still due when the array is full stay due and open the next
      // call.
      if (to.index >= to.total) {
        due = INT64_MAX;
        return;
      }
    }
  }

  template <class State>
  [[gnu::always_inline]] bool operator()(State& cpu, uint16_t) {
    steps++;
    if (cpu.CycleCount > due) [[likely]] return false;
    if (RenderTarget.index >= RenderTarget.total) return true;
    WriteDueFrames(cpu);
    if constexpr (EndsAtItsLastFrame<On>()) return RenderTarget.index >= RenderTarget.total;
    return false;
  }
};

// One instruction runs even after the last frame, so that every call moves
// the machine on; where the machine's call ends at its last frame, none runs
// when the frames still due fill the whole call.
template <class On>
int32_t RenderOn(int32_t frames, int16_t* out) {
  const int32_t channels = Settings.Channels();
  const int64_t total = int64_t{frames} * channels;
  if (total <= 0) return 0;
  RenderTarget = FrameTarget{out, 0, total, SampleClockSlack, channels, Settings.SampleRate, CycleRemainder, LevelSamples};
  FrameWriter<On> writer{SampleClock, /*steps*/ 0};
  writer.WriteDueFrames(On::State());
  if (EndsAtItsLastFrame<On>() && RenderTarget.index >= total) return 0;
  On::Run(writer);
  RenderedCycleCount.store(On::State().CycleCount, std::memory_order_relaxed);
  return writer.steps;
}

