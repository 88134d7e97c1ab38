#include "sound.h"

#include <cstdint>

#include "bus.h"
#include "console.h"
#include "cpu.h"
#include "settings.h"
#include "step.h"

int64_t SampleClock;
int32_t SampleClockSlack;
std::atomic<int64_t> RenderedCycleCount;

// The machines, each run by its own instantiation of the code below, so that
// none asks which machine it is on every instruction. State is what the
// machine's processor runs on: the minimal machine's record, or the real
// console's whole state. The run works on a copy of it and writes it back at
// its end (core.h: Run), so Levels is handed the copy.
//
// Levels gives the two channels' levels (0..15) for a frame due at cycle
// count `due`: the minimal machine's DAC is AUDV0 and AUDV1 as the last
// instruction left them; the real console's are the TIA's channels as they
// stand at the frame's time, or at the last audio register write if that
// came later.
struct MinimalMachine {
  static M6502& State() { return Cpu; }
  template <class Until>
  static void Run(Until& until) {
    RunCpu(Cpu, until);
  }
  [[gnu::always_inline]] static void Levels(const M6502&, int64_t, int& left, int& right) {
    // The volume registers' cells, which the bus keeps masked to 0..15.
    left = MemoryImage[AUDV0];
    right = MemoryImage[AUDV1];
  }
};
struct TiaChannels {
  static ConsoleState& State() { return Console; }
  [[gnu::always_inline]] static void Levels(ConsoleState& state, int64_t due, int& left, int& right) {
    TiaAudio& audio = state.Chips->Audio;
    AdvanceTiaAudio(audio, due);
    left = audio.Channels[0].Level;
    right = audio.Channels[1].Level;
  }
};
struct RealConsoleMachine : TiaChannels {
  template <class Until>
  static void Run(Until& until) {
    RunRealConsole(Console, until);
  }
};
struct FixedCartridgeMachine : TiaChannels {
  template <class Until>
  static void Run(Until& until) {
    RunFixedCartridge(Console, until);
  }
};

// The frames of one call, written from inside the processor's run: called
// after every instruction, it costs one compare until a frame is due. The run
// copies it in and back out, so its fields live in host registers meanwhile.
template <class Machine>
struct FrameWriter {
  int16_t* out;
  int64_t index;  // the next sample's place in out
  int64_t total;  // samples in the call
  // The next frame's due cycle, as in SampleClock, which is kept up to date
  // at every frame (with the slack) for FramesRendered and the fatal end.
  // Once the last frame is written, the largest count: any instruction
  // reaches it, and the one after the last frame ends the run.
  int64_t due;
  int32_t slack;  // as in SampleClockSlack, kept up to date with it
  int32_t steps;  // instructions run
  int32_t channels;
  int32_t sampleRate;
  int32_t remainder;

  // A frame is due once the elapsed time has reached its sample time;
  // several may be due after one long instruction or a WSYNC jump, and they
  // all carry the registers as that instruction left them.
  template <class State>
  [[gnu::always_inline]] void WriteDueFrames(State& cpu) {
    while (cpu.CycleCount <= due) {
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
      // cycles: when the slack cannot absorb that fraction, the due cycle is
      // one later. Never taken without "-exact".
      slack -= remainder;
      if (slack < 0) {
        slack += sampleRate;
        due -= 1;
      }
      SampleClock = due;
      SampleClockSlack = slack;
      index += channels;
      // Frames still due when the array is full stay due and open the next
      // call.
      if (index >= total) {
        due = INT64_MAX;
        return;
      }
    }
  }

  template <class State>
  [[gnu::always_inline]] bool operator()(State& cpu, uint16_t) {
    steps++;
    if (cpu.CycleCount > due) [[likely]] return false;
    if (index >= total) return true;
    WriteDueFrames(cpu);
    return false;
  }
};

// One instruction runs even after the last frame, so that every call moves
// the machine on.
template <class Machine>
static int32_t RenderOn(int32_t frames, int16_t* out) {
  const int32_t channels = Settings.Channels();
  const int64_t total = int64_t{frames} * channels;
  if (total <= 0) return 0;
  FrameWriter<Machine> writer{out, 0, total, SampleClock, SampleClockSlack,
                              /*steps*/ 0, channels, Settings.SampleRate, CycleRemainder};
  writer.WriteDueFrames(Machine::State());
  Machine::Run(writer);
  RenderedCycleCount.store(Machine::State().CycleCount, std::memory_order_relaxed);
  return writer.steps;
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
