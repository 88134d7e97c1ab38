// The real console's bus ("-tia"): how the 6507's accesses reach the TIA, the
// RIOT (its RAM, its I/O ports and its timer) and the cartridge.
//
// The 6507 has 13 address lines: A13-A15 reach nothing, so every address
// answers at eight places in the 16-bit space the core works in. The chips
// decode only some of the rest, and each answers at all its mirrors:
// - A12 = 1: the cartridge's 4 KiB window, as its scheme maps it (cartridge.h);
// - A12 = 0, A7 = 0: the TIA (writes to 64 registers, reads from 16);
// - A12 = 0, A7 = 1, A9 = 0: the RIOT's 128 bytes of RAM, MemoryImage[0x80..0xFF];
// - A12 = 0, A7 = 1, A9 = 1: the RIOT's ports and timer.
//
// The TIA's write registers are kept in its record among the chips
// (tia_audio.h: TiaChip), masked as the console bus masks them (bus.h), and
// the RIOT's RAM in MemoryImage[0x80..0xFF]. Everything else the console
// keeps is in ConsoleState (console.h), the state the core steps, and in the
// chips it points to: only the core calls Read and Write, on the thread that
// runs it, and ResetRealConsole on the main thread before that thread starts.
//
// Read and Write are inline, because they compile into every instruction, and
// test the cartridge first: it holds the program, so nearly every access is
// there. A scheme's own procedure is out of line, reached only for what it
// watches. The RIOT's registers are polled in loops but seldom enough to live out
// of line; the message of a refused write is cold.
#pragma once
#include <cstdint>

#include "audio_write_log.h"
#include "bus.h"
#include "console.h"
#include "cpu.h"
#include "frame_watch.h"
#include "tia_audio.h"

// The TIA's audio channels up to cycle count `count` (tia_audio.h). Inline,
// because most calls find nothing due: there are two ticks a line, none
// while both channels are DACs, and a frame every 19 cycles at the default
// rate.
[[gnu::always_inline]] inline void AdvanceTiaAudio(TiaChip& tia, int64_t count) {
  if (count <= tia.Audio.NextEventCount) RunTiaAudio(tia, count);
}

// The count at which a store to WSYNC that ends at `count` lets the processor
// go on. The TIA holds it from the cycle of the write to the start of the
// next line, and the write is the store's last cycle: a store that ends on a
// line boundary waits for nothing, one that ends a cycle past it waits the
// rest of that line. The storing instruction's whole cost is on the counter
// already (core.h), so `count` is where it ends; the lines start at the
// multiples of 76, as on the console bus. The count falls as time passes, so
// the boundary at or after it is the multiple of 76 at or below it: the
// division truncates toward zero, and a count that is never positive needs
// the step down. The NMOS core's read-modify-write stores twice at one
// count, the old value and the new. On the chip the first write is a cycle
// earlier, and whichever of the two lines it holds the processor to, the
// second write's hold ends at the same boundary; here the first moves the
// count there and the second, finding it on a boundary, waits no further.
[[gnu::always_inline]] inline int64_t ScanLineAtOrAfter(int64_t count) {
  const int64_t line = count / CyclesPerScanLine * CyclesPerScanLine;
  return line > count ? line - CyclesPerScanLine : line;
}

// The bits of a TIA read that the chip leaves undriven.
constexpr uint8_t TiaUndrivenBits = 0x3F;

// The RIOT's registers by their published names, at their first addresses
// (riot.inc). The chip answers wherever A12 = 0, A9 = 1 and A7 = 1, and
// decodes only these lines among them:
enum RiotRegister : uint16_t {
  SWCHA = 0x280,   // port A: the joysticks
  SWACNT = 0x281,  // port A's data direction, 1 = output
  SWCHB = 0x282,   // port B: the console switches
  SWBCNT = 0x283,  // port B's data direction
  INTIM = 0x284,   // read: the timer's count
  TIMINT = 0x285,  // read: the timer's flag in bit 7
  TIM1T = 0x294,   // write: load the timer, one count a cycle
  TIM8T = 0x295,   // ... every 8 cycles
  TIM64T = 0x296,  // ... every 64 cycles
  T1024T = 0x297,  // ... every 1024 cycles
};
constexpr uint16_t RiotTimerSelect = 0x04;     // A2: the timer, not the ports
constexpr uint16_t RiotFlagsSelect = 0x01;     // A0 of a timer read: TIMINT, not INTIM
constexpr uint16_t RiotTimerLoad = 0x10;       // A4 of a timer write: a load, not the PA7 edge control
constexpr uint16_t RiotPortSelect = 0x03;      // A1-A0 on the ports' side: SWCHA, SWACNT, SWCHB, SWBCNT
constexpr uint16_t RiotIntervalSelect = 0x03;  // A1-A0 of a load: TIM1T, TIM8T, TIM64T, T1024T

// The RIOT's registers at any of their mirrors (real_console.cpp), at cycle
// count `count`, its ports reading the inputs (console_inputs.h) there.
uint8_t ReadRiot(RiotChip& riot, uint16_t address, int64_t count);
void WriteRiot(RiotChip& riot, uint16_t address, uint8_t value, int64_t count);
// INPT4 at cycle count `count`: bit 7 the left button, bits 5-0 those of
// `dataBus`, the bus's last byte. Cold: most programs never read it.
[[gnu::cold]] uint8_t ReadInpt4(ConsoleInputs& inputs, int64_t count, uint8_t dataBus);

// The code the bus without banks fetches, at each of the 16-bit addresses:
// where a fetch finds a byte that does not depend on when or how it is
// read (the cartridge's window, the RIOT's RAM at 0x80 and at its mirror in
// the stack page), the byte (0..0xFF); everywhere else FixedReadElsewhere.
// The last two bytes of each of those stretches are marked so as well: an
// instruction that starts there may have its operands beyond. An opcode so
// marked has its whole instruction run on the general bus; every other
// instruction's bytes are all in its stretch, and are read from here with
// no test. The data reads decode their address as ever (Answer): a test
// here would cost a program that reads the cartridge or the RIOT more than
// it saves. Made by ResetRealConsole; the bus keeps the RAM's entries as it
// writes the RAM, and RunFixedCartridge (step.h) copies them from the RAM
// first, so that a write made any other way is seen.
constexpr uint16_t FixedReadElsewhere = 0x100;
extern uint16_t FixedCartridgeReads[MemoryImageSize];
void CopyRamToFixedCartridgeReads();

// The entries of the RAM's byte `low` (0..0x7F), at 0x80 and in the stack
// page, made to hold `value`: the last two of the 128 marked.
[[gnu::always_inline]] inline void KeepFixedRamEntries(uint8_t low, uint8_t value) {
  FixedCartridgeReads[0x80 | low] = FixedCartridgeReads[0x180 | low] =
      value | ((low & 0x7E) == 0x7E ? FixedReadElsewhere : 0);
}

// One instruction on the general bus, on the console state, and the RAM's
// entries made again after it: for an instruction that the bus without
// banks does not fetch itself (real_console.cpp).
void RunAloneOnTheGeneralBus(ConsoleState& state);

// BankSwitched: whether the cartridge may switch banks. The general bus
// (RealConsoleBus) serves every scheme through the cartridge's slices and its
// watch (cartridge.h); the one without (FixedCartridgeBus) serves only 2K and
// 4K, whose window never changes, and spares every access the look at them.
template <bool BankSwitched>
struct RealConsoleBusFor {
  using State = ConsoleState;

  // Every access leaves its byte on the data bus, where the TIA's reads find
  // it: the opcode's fetch, the operands' and the NMOS core's dummy accesses
  // as much as the reads and writes an instruction names.
  [[gnu::always_inline]] static uint8_t Read(ConsoleState& state, uint16_t address) {
    return state.DataBus = Answer(state, address);
  }

  // The bus without banks fetches code from its table (core.h), its opcodes
  // with one test and their operands with none; an instruction whose opcode
  // is marked runs on the general bus.
  [[gnu::always_inline]] static unsigned FetchOpcode(ConsoleState& state, uint16_t address)
    requires(!BankSwitched)
  {
    const uint16_t found = FixedCartridgeReads[address];
    if (found < FixedReadElsewhere) [[likely]] state.DataBus = uint8_t(found);
    return found;
  }
  [[gnu::always_inline]] static uint8_t FetchOperand(ConsoleState& state, uint16_t address)
    requires(!BankSwitched)
  {
    return state.DataBus = uint8_t(FixedCartridgeReads[address]);
  }
  [[gnu::cold]] static void RunAlone(ConsoleState& state)
    requires(!BankSwitched)
  {
    RunAloneOnTheGeneralBus(state);
  }

  // What the chips put on the bus at `address`: the cartridge's slice, or
  // its scheme where the slice is watched; below the window the RAM, the TIA
  // or the RIOT, and then the scheme, if it watches the address.
  [[gnu::always_inline]] static uint8_t Answer(ConsoleState& state, uint16_t address) {
    if (address & 0x1000) [[likely]] {
      if constexpr (!BankSwitched) return CartridgeRom[address & 0x0FFF];
      CartridgeChip& cart = state.Chips->Cartridge;
      const uint8_t* slice = cart.Slices[(address >> CartridgeSliceShift) & (CartridgeSlices - 1)];
      if (slice) [[likely]] return slice[address & (CartridgeSliceSize - 1)];
      return cart.Access(cart, address, state.DataBus, CartridgeAccess::Read, state.CycleCount);
    }
    const uint8_t value = AnswerBelowWindow(state, address);
    if constexpr (BankSwitched) {
      CartridgeChip& cart = state.Chips->Cartridge;
      if ((address & cart.WatchMask) == cart.WatchValue) [[unlikely]]
        cart.Access(cart, address, value, CartridgeAccess::Read, state.CycleCount);
    }
    return value;
  }

  [[gnu::always_inline]] static uint8_t AnswerBelowWindow(ConsoleState& state, uint16_t address) {
    // Neither RAM nor the TIA is marked the likelier: a program that reads
    // the TIA in a loop is not rare (a sample player's delay, a button), and
    // the marks put one of them far out of line.
    if ((address & 0x0280) == 0x0080) return MemoryImage[0x80 | (address & 0x7F)];
    // The TIA drives bits 7 and 6 of its 16 read registers and nothing else:
    // bits 5-0 read what the last access left on the bus. With no TIA video
    // and no paddle, only INPT4 and INPT5 (the buttons) can drive a 1: the
    // left one as the inputs have it, out of line, the right one up.
    if (!(address & 0x0080)) {
      // The bus without banks reads both buttons up: a run whose inputs
      // change plays on the general bus (machine.h: FitMachine), and any
      // look at the inputs here costs a 2K or 4K cartridge's run a third
      // of its speed, for where the compiler then keeps its registers.
      if constexpr (BankSwitched) {
        if ((address & 0x0F) == 0x0C) [[unlikely]] return ReadInpt4(state.Chips->Riot.Inputs, state.CycleCount, state.DataBus);
      }
      return (state.DataBus & TiaUndrivenBits) | ((address & 0x0E) == 0x0C ? 0x80 : 0);
    }
    return ReadRiot(state.Chips->Riot, address, state.CycleCount);
  }

  [[gnu::always_inline]] static void Write(ConsoleState& state, uint16_t address, uint8_t value) {
    state.DataBus = value;
    if (address & 0x1000) {
      if constexpr (BankSwitched) {
        CartridgeChip& cart = state.Chips->Cartridge;
        cart.Access(cart, address, value, CartridgeAccess::Write, state.CycleCount);
      } else {
        RefuseCartridgeWrite(address);
      }
      return;
    }
    if constexpr (BankSwitched) {
      CartridgeChip& cart = state.Chips->Cartridge;
      if ((address & cart.WatchMask) == cart.WatchValue) [[unlikely]]
        cart.Access(cart, address, value, CartridgeAccess::Write, state.CycleCount);
    }
    if ((address & 0x0280) == 0x0080) {
      MemoryImage[0x80 | (address & 0x7F)] = value;
      if constexpr (!BankSwitched) KeepFixedRamEntries(address & 0x7F, value);
      return;
    }
    if (!(address & 0x0080)) {
      const uint8_t r = address & 0x3F;
      if (r == WSYNC) [[likely]] {
        state.CycleCount = ScanLineAtOrAfter(state.CycleCount);
        return;
      }
      TiaChip& tia = state.Chips->Tia;
      const uint8_t kept = value & TiaWriteMask[r];
      // A volume is heard from this write on; AUDC and AUDF wait for time
      // to reach the write, and then for the next tick.
      // With a log ("-log", "-notes") AUDV's writes take AUDC's and AUDF's
      // path out of line (WriteTiaAudio), where all six are logged, the byte
      // as written and both stores of a read-modify-write, at one count, as
      // the bus sees them; a run without a log has AUDV inline, as ever.
      if (uint8_t(r - TiaInlineVolume) < 2) {
        WriteTiaVolume(tia, r - AUDV0, kept, state.CycleCount);
      } else if (r >= AUDC0 && r <= AUDV1) [[unlikely]] {
        WriteTiaAudio(tia, r, value, kept, state.CycleCount);
      } else if (r == VSYNC && kept & ~tia.WriteRegisters[VSYNC] & 0x02) [[unlikely]] {
        // A frame starts where bit 1 goes from clear to set. The loop watch
        // takes the state the storing instruction leaves: its write is its
        // last act (frame_watch.h).
        tia.RecentVsyncStarts[tia.VsyncStarts % TiaChip::RecentStarts] = state.CycleCount;
        tia.VsyncStarts++;
        tia.WriteRegisters[r] = kept;
        if (AudioWriteLogOn) LogVsyncStartOutOfLine(state.CycleCount, value);
        if (FrameWatchOn)
          WatchConsoleFrame(state.Chips, state.A, state.X, state.Y, state.P, state.S, state.PC, value,
                            state.CyclePeriod, state.CycleCount);
        return;
      }
      tia.WriteRegisters[r] = kept;
      return;
    }
    WriteRiot(state.Chips->Riot, address, value, state.CycleCount);
  }
};

using RealConsoleBus = RealConsoleBusFor<true>;
using FixedCartridgeBus = RealConsoleBusFor<false>;
