#include "real_console.h"

#include <cstdint>
#include <cstring>

#include "step.h"

// What A1-A0 of a timer write select: 1, 8, 64 or 1024 cycles an interval.
static constexpr uint8_t TimerShifts[4] = {0, 3, 6, 10};

static void LoadTimer(RiotChip& riot, uint8_t value, uint8_t shift, int64_t count) {
  riot.TimerStart = count;
  riot.TimerValue = value;
  riot.TimerShift = shift;
}

// The timer is never stepped. Counted from its load: the first decrement
// comes one cycle after it, then one every interval, so the count holds 0 for
// one interval and underflows at TimerValue intervals and one cycle. From
// there it counts one a cycle, from 0xFF and wrapping, and its flag is set:
// the flag is exactly "past the underflow", until a load restarts the count.
static int64_t TimerElapsed(const RiotChip& riot, int64_t count) { return riot.TimerStart - count; }

static int64_t TimerSpan(const RiotChip& riot) { return int64_t{riot.TimerValue} << riot.TimerShift; }

static uint8_t ReadTimerCount(RiotChip& riot, int64_t count) {
  const int64_t elapsed = TimerElapsed(riot, count);
  const int64_t span = TimerSpan(riot);
  if (elapsed <= span) {
    const int64_t intervals = (elapsed + (int64_t{1} << riot.TimerShift) - 1) >> riot.TimerShift;
    return uint8_t(riot.TimerValue - intervals);
  }
  const uint8_t value = uint8_t((0xFF - (elapsed - span - 1)) & 0xFF);
  // Reading the count clears the flag, and the chip counts on at its interval
  // from what was read, as if that had been loaded now.
  LoadTimer(riot, value, riot.TimerShift, count);
  return value;
}

// Bit 7 the timer's flag; bit 6, PA7's edge, never set: nothing drives PA7.
// Reading it leaves the flag alone.
static uint8_t ReadTimerFlags(const RiotChip& riot, int64_t count) {
  return TimerElapsed(riot, count) > TimerSpan(riot) ? 0x80 : 0;
}

// Output pins (direction 1) read the output register, input pins what drives them.
static uint8_t PortPins(uint8_t output, uint8_t direction, uint8_t driven) {
  return (output & direction) | (driven & ~direction);
}

// The ports' input pins are what the joysticks and the switches drive
// (console_inputs.h): at rest, unless "-press" presses them.
uint8_t ReadInpt4(ConsoleInputs& inputs, int64_t count, uint8_t dataBus) {
  return (dataBus & TiaUndrivenBits) | InputsAt(inputs, count).Buttons;
}

uint8_t ReadRiot(RiotChip& riot, uint16_t address, int64_t count) {
  if (address & RiotTimerSelect)
    return address & RiotFlagsSelect ? ReadTimerFlags(riot, count) : ReadTimerCount(riot, count);
  const uint8_t* ports = riot.Ports;
  const uint8_t output = ports[address & RiotPortSelect];
  switch (address & RiotPortSelect) {
    case SWCHA & RiotPortSelect:
      return PortPins(output, ports[SWACNT & RiotPortSelect], InputsAt(riot.Inputs, count).Joysticks);
    case SWCHB & RiotPortSelect:
      return PortPins(output, ports[SWBCNT & RiotPortSelect], InputsAt(riot.Inputs, count).Switches);
    default: return output;  // a direction register reads as written
  }
}

// With A2 = 1, A4 = 0 selects the PA7 edge control: nothing drives PA7, so
// the write changes nothing. A3 of a timer write enables its interrupt,
// whose line the 6507 does not have.
void WriteRiot(RiotChip& riot, uint16_t address, uint8_t value, int64_t count) {
  if (!(address & RiotTimerSelect)) {
    riot.Ports[address & RiotPortSelect] = value;
  } else if (address & RiotTimerLoad) {
    LoadTimer(riot, value, TimerShifts[address & RiotIntervalSelect], count);
  }
}

// Cold and out of line, like RefuseWrite: such writes are program faults. A
// program that makes one usually makes it in a loop, and a line per write
// would bury every other message.
//
// One bit per address: a refused write there has already been reported. The
// messages' own record, not the machine's, so it stays out of the console's
// state and its chips.
static uint8_t ReportedWrites[MemoryImageSize / 8];

[[gnu::cold, gnu::noinline]] void RefuseCartridgeWrite(uint16_t address) {
  uint8_t& reported = ReportedWrites[address >> 3];
  const uint8_t bit = uint8_t(1u << (address & 7));
  if (reported & bit) return;
  reported |= bit;
  RefuseWrite(address);
}

uint16_t FixedCartridgeReads[MemoryImageSize];

void CopyRamToFixedCartridgeReads() {
  for (uint8_t low = 0; low < 0x80; low++) KeepFixedRamEntries(low, MemoryImage[0x80 | low]);
}

static void MakeFixedCartridgeReads() {
  for (int32_t address = 0; address < MemoryImageSize; address++) {
    FixedCartridgeReads[address] =
        address & 0x1000
            ? CartridgeRom[address & 0x0FFF] | ((address & 0x1FFF) >= 0x1FFE ? FixedReadElsewhere : 0)
            : FixedReadElsewhere;
  }
  CopyRamToFixedCartridgeReads();
}

template void Core<RealConsoleBus, CpuMode::Nmos>::Run<ProgramStop>(ConsoleState&, ProgramStop&);

void RunAloneOnTheGeneralBus(ConsoleState& state) {
  ProgramStop once{1, 1, 1, 0, nullptr};
  RunOn<RealConsoleBus, CpuMode::Nmos>(state, once);
  CopyRamToFixedCartridgeReads();
}

void ResetRealConsole(ConsoleState& state, const Cartridge& cartridge) {
  // The RIOT's RAM powers on zero here, as at the process's start, so that a
  // console that has run (tv_system.h) starts again from where a fresh one does.
  std::memset(MemoryImage + 0x80, 0, 0x80);
  MakeFixedCartridgeReads();
  ResetCartridge(state.Chips->Cartridge, cartridge.Scheme, state.CyclePeriod);
  // The reset's own reads of the vector leave their byte on the bus; before
  // them, nothing has driven it.
  state.DataBus = 0;
  // The RIOT's reset clears its port registers: every pin an input.
  RiotChip& riot = state.Chips->Riot;
  std::memset(riot.Ports, 0, sizeof riot.Ports);
  // The timer powers on counting from nowhere in particular; here, as if
  // T1024T had been loaded with 0 at the reset's count (CyclePeriod): it
  // reads 0 at the reset and has underflowed one cycle later.
  LoadTimer(riot, 0, TimerShifts[T1024T & RiotIntervalSelect], state.CyclePeriod);
  // Nothing pressed and nothing scheduled: a run's presses are scheduled
  // after its own power-on (ScheduleInputs), so that a trial of the program
  // before it (tv_system.h) runs with the inputs at rest.
  ResetInputs(state.Chips->Riot.Inputs, state.CyclePeriod);
  std::memset(ReportedWrites, 0, sizeof ReportedWrites);
  ResetTia(state.Chips->Tia, state.CyclePeriod);
  ResetOn<RealConsoleBus, CpuMode::Nmos>(state);
}
