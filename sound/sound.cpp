#include "sound.h"

#include "bus.h"
#include "console.h"
#include "cpu.h"
#include "settings.h"
#include "step.h"

int64_t SampleClock;
int32_t SampleClockSlack;
std::atomic<int64_t> RenderedCycleCount;

// The machines, each stepped by its own instantiation of the loop below, so
// that none asks which machine it is on every instruction.
//
// Load gives the state the loop steps, and Store puts it back before the
// call returns. The minimal machine's is a copy of the processor's record,
// local to the call: nothing else can reach it, so the compiler keeps the
// registers and the cycle count in host registers for the whole call instead
// of storing and reloading them around every instruction. The fatal end
// needs none of them (it works from SampleClock). The real console's bus
// needs the whole console state, which it steps in place.
//
// Levels gives the two channels' levels (0..15) for a frame due at cycle
// count `due`: the minimal machine's DAC is AUDV0 and AUDV1 as the last
// instruction left them; the real console's are the TIA's channels as they
// stand at the frame's time, or at the last audio register write if that
// came later.
struct MinimalMachine {
  static M6502 Load() { return Cpu; }
  static void Store(const M6502& cpu) { Cpu = cpu; }
  [[gnu::always_inline]] static void Step(M6502& cpu) { StepCpu(cpu); }
  [[gnu::always_inline]] static void Levels(const M6502&, int64_t, int& left, int& right) {
    // The volume registers' cells, which the bus keeps masked to 0..15.
    left = MemoryImage[AUDV0];
    right = MemoryImage[AUDV1];
  }
};
struct TiaChannels {
  static ConsoleState& Load() { return Console; }
  static void Store(const ConsoleState&) {}
  [[gnu::always_inline]] static void Levels(ConsoleState& state, int64_t due, int& left, int& right) {
    AdvanceTiaAudio(state, due);
    left = state.Audio.Channels[0].Level;
    right = state.Audio.Channels[1].Level;
  }
};
struct RealConsoleMachine : TiaChannels {
  [[gnu::always_inline]] static void Step(ConsoleState& state) { StepRealConsole(state); }
};
struct FixedCartridgeMachine : TiaChannels {
  [[gnu::always_inline]] static void Step(ConsoleState& state) { StepFixedCartridge(state); }
};

// Flattened: the processor step is inlined into this loop, which runs it
// millions of times a second, instead of being called for each instruction.
template <class Machine>
[[gnu::flatten]] static int32_t RenderOn(int32_t frames, int16_t* out) {
  const int32_t channels = Settings.Channels();
  const int64_t total = int64_t{frames} * channels;
  if (total <= 0) return 0;
  const int32_t sampleRate = Settings.SampleRate;
  const int32_t remainder = CycleRemainder;

  decltype(auto) cpu = Machine::Load();
  int64_t index = 0;
  int32_t steps = 0;
  // The next frame's due cycle, here and in SampleClock: only this loop
  // changes it, and a copy in a register spares every instruction a load.
  // SampleClock is kept up to date at every frame, for FramesRendered and
  // the fatal end.
  int64_t due = SampleClock;
  for (;;) {
    // A frame is due once the elapsed time has reached its sample time;
    // several may be due after one long instruction or a WSYNC jump, and they
    // all carry the registers as that instruction left them.
    if (cpu.CycleCount <= due) {
      do {
        int left, right;
        Machine::Levels(cpu, due, left, right);
        if (channels == 2) {
          // Offset 8, not 7.5: a channel spans -8..+7 steps of Amplitude.
          out[index] = static_cast<int16_t>(Amplitude * (left - 8));
          out[index + 1] = static_cast<int16_t>(Amplitude * (right - 8));
        } else {
          out[index] = static_cast<int16_t>(Amplitude * (left + right - 15));
        }
        due -= CyclesPerSample;
        // The exact time moved on by CyclesPerSample + remainder/sampleRate
        // cycles: when the slack cannot absorb that fraction, the due cycle
        // is one later. Never taken without "-exact".
        SampleClockSlack -= remainder;
        if (SampleClockSlack < 0) {
          SampleClockSlack += sampleRate;
          due -= 1;
        }
        SampleClock = due;
        index += channels;
      } while (index < total && cpu.CycleCount <= due);
      // One instruction runs even after the last frame: frames still due
      // when the array is full stay due and open the next call.
      if (index >= total) {
        Machine::Step(cpu);
        Machine::Store(cpu);
        RenderedCycleCount.store(cpu.CycleCount, std::memory_order_relaxed);
        return steps + 1;
      }
    }
    Machine::Step(cpu);
    steps++;
  }
}

int32_t RenderSamples(int32_t frames, int16_t* out) {
  if (!Settings.TiaSound) return RenderOn<MinimalMachine>(frames, out);
  if (CartridgeScheme == BankScheme::None) return RenderOn<FixedCartridgeMachine>(frames, out);
  return RenderOn<RealConsoleMachine>(frames, out);
}

// The due time of frame n is n x (CyclesPerSample x SampleRate + CycleRemainder)
// / SampleRate cycles plus the slack, so this division is exact.
int64_t FramesRendered() {
  const int64_t rate = Settings.SampleRate;
  return (-SampleClock * rate - SampleClockSlack) / (int64_t{CyclesPerSample} * rate + CycleRemainder);
}
