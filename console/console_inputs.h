// The real console's inputs ("-tia", "-press"): the left joystick, whose
// directions drive SWCHA's bits 4-7 and whose button drives INPT4's bit 7,
// and the console's switches on SWCHB. Every input reads 0 while it is
// pressed or set, as on the console:
//   SWCHA  bit 4 up, 5 down, 6 left, 7 right (the right joystick, bits 0-3,
//          is never pressed);
//   SWCHB  bit 0 reset, 1 select (held, like the joystick), 3 the colour
//          switch (1 colour, 0 black and white), 6 and 7 the left and right
//          difficulty switches (0 B, 1 A; these three toggle and stay);
//   INPT4  bit 7 the left button (INPT5, the right one, is never pressed).
//
// The inputs are a schedule of changes worked out at startup, in elapsed
// cycles from power-on, and looked at only when the program reads a port:
// nothing is stepped with the processor, and a run without presses finds
// no change due at any read. A read sees every change whose cycle is at or
// before the read's count (the end of its instruction, as every access is
// timed).
//
// Owned by the RIOT's record (console.h: RiotChip::Inputs): reset with
// them to rest and no schedule (ResetRealConsole), scheduled by the main
// thread after that reset and before the rendering thread starts, and from
// then on read and advanced only by the thread that runs the processor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What "-press" names.
enum class InputName : uint8_t { Fire, Up, Down, Left, Right, Reset, Select, Bw, P0a, P1a };
constexpr int InputNameCount = 10;
// "fire", "up", "down", "left", "right", "reset", "select", "bw", "p0a", "p1a".
const char* InputNameText(InputName name);
// The input of a name, in any letter case, or false.
bool InputOfName(const std::string& name, InputName& input);
// bw, p0a and p1a toggle: pressed, they move to their other position and stay.
// The others are held, for as long as their press lasts.
constexpr bool InputToggles(InputName name) {
  return name == InputName::Bw || name == InputName::P0a || name == InputName::P1a;
}

// What the inputs drive, as the chips read it.
struct InputPins {
  uint8_t Joysticks;  // SWCHA's pins
  uint8_t Switches;   // SWCHB's pins
  uint8_t Buttons;    // INPT4's bit 7 (the rest 0)
  bool operator==(const InputPins&) const = default;
};
// Nothing pressed; reset and select up, colour, both difficulties on B. Bits
// 2, 4 and 5 of SWCHB are connected to nothing and read 1.
constexpr InputPins InputsAtRest{0xFF, 0x3F, 0x80};

// One press as given: from Seconds on, for Hold seconds (held inputs only).
struct InputPress {
  InputName Name;
  double Seconds;
  double Hold;
};

// From Elapsed cycles after power-on on, the inputs drive Pins.
struct InputChange {
  int64_t Elapsed;
  InputPins Pins;
};

// The changes the presses make at a clock of `cyclesPerSecond`, in order of
// time, one for each cycle where the pins change. A press starts at its
// seconds' cycle, rounded to the nearest, and a held one is let go at the
// cycle of its seconds plus its hold, at least one cycle later. Holds of one
// input that overlap hold it from the first press to the last release; two
// toggles of one switch at one cycle cancel. Times too far off for a count
// are put where no run reaches.
std::vector<InputChange> InputChanges(const std::vector<InputPress>& presses, int32_t cyclesPerSecond);

// The inputs' record, in the RIOT's (console.h).
struct ConsoleInputs {
  // What the inputs drove at the last read that looked (the schedule is
  // followed lazily: between reads this may be behind the time).
  InputPins Pins;
  // The CycleCount at which the next change is due; INT64_MIN when none is.
  int64_t NextCount;
  // The CycleCount of the schedule's last change, CyclePeriod when there is
  // none: from there on every input stays as it is. A program's future
  // depends on the inputs only up to there, so a loop of the song can start
  // no earlier (InputsSettledAt).
  int64_t LastChangeCount;
  int64_t CyclePeriod;
  const InputChange* Next;
  const InputChange* End;
};

// At rest, nothing scheduled: the power-on.
void ResetInputs(ConsoleInputs& inputs, int64_t cyclePeriod);
// The changes from the power-on at inputs.CyclePeriod on. `changes` must
// outlive the run: the record points into it.
void ScheduleInputs(ConsoleInputs& inputs, const std::vector<InputChange>& changes);
// Out of line, reached only when a change is due: the pins at `count`.
void RunInputs(ConsoleInputs& inputs, int64_t count);

// What the inputs drive at cycle count `count`: at or past the last read's.
[[gnu::always_inline]] inline const InputPins& InputsAt(ConsoleInputs& inputs, int64_t count) {
  if (count <= inputs.NextCount) [[unlikely]] RunInputs(inputs, count);
  return inputs.Pins;
}

// Whether every input has made its last change by cycle count `count`: from
// there on they never change again.
inline bool InputsSettledAt(const ConsoleInputs& inputs, int64_t count) { return count <= inputs.LastChangeCount; }
