// The 6502 instruction set, written once over any bus, in two modes.
//
// A bus is a type with a State, the record it is stepped with (M6502, or a
// machine's state that extends it), and two static procedures,
// Read(State&, uint16_t) -> uint8_t and Write(State&, uint16_t, uint8_t);
// each receives the state being stepped, so that an access with an effect on
// time (the console's WSYNC) or on the machine (the real console's timer and
// bank switching) acts on that state and no other. Each instantiation is
// compiled with its bus inline, so none pays for another.
//
// The mode is chosen when the core is instantiated, never while it runs:
// - CpuMode::Design, the player's default: no page-crossing cycles, a decimal
//   mode that changes only C, no dummy accesses, one write per
//   read-modify-write, pointers that run on past page zero.
// - CpuMode::Nmos, the real console's processor as the NMOS chip behaves:
//   every cycle is one access, the dummy ones included (an index's page
//   fix-up, the byte after a one-byte instruction, the stack reads of the
//   pulls and returns, the old value of a read-modify-write), indexed reads
//   and taken branches pay for a crossed page, decimal mode sets N, V and Z
//   as the chip does, and P's bits 4 and 5 are never pulled or cleared.
// Both modes have the same 151 documented opcodes. The design ends the run
// at the 105 others; the chip runs 93 of them as it does (SLO, RLA, SRE,
// RRA, SAX, LAX, DCP, ISC, ANC, ALR, ARR, SBX, ANE and LXA with the
// constant $EE, LAS, SHA, SHX, SHY, TAS, SBC $EB and the NOPs of every
// width) and ends it at the 12 that halt the chip.
//
// RunOn executes instructions on the state it is given until the caller's
// test, made after every instruction, says stop; StepOn executes exactly one.
// Each instruction is its opcode's fetch, the charge of its base cost to
// CycleCount before any other access, then its own accesses in the 6502's
// order. A crossed page is charged as soon as the instruction knows of it,
// still before the access it delays, so every access sees the instruction's
// whole cost on the counter: the time of an access is the end of its
// instruction. Neither allocates, locks or prints; an opcode without an
// implementation ends the run through OnBadOpcode (cpu.h, fatal.h).
//
// The small procedures are always inlined: the instruction table is one
// large function, and past the compiler's growth limits it would otherwise
// call them, which costs more than the instruction itself.
#pragma once
#include <cstdint>

#include "cpu.h"

enum class CpuMode { Design, Nmos };

[[gnu::always_inline]] static inline void ChargeCycles(M6502& cpu, int64_t cycles) {
  cpu.CycleCount -= cycles;
}

[[gnu::always_inline]] static inline void SetZn(M6502& cpu, uint8_t value) {
  cpu.P = (cpu.P & ~(FlagN | FlagZ)) | ZnFlagTable[value];
}

// --- Loads, logic, compares ---------------------------------------------------

[[gnu::always_inline]] static inline void DoLoad(M6502& cpu, uint8_t& target, uint8_t value) {
  target = value;
  SetZn(cpu, value);
}

[[gnu::always_inline]] static inline void DoOra(M6502& cpu, uint8_t m) { DoLoad(cpu, cpu.A, cpu.A | m); }
[[gnu::always_inline]] static inline void DoAnd(M6502& cpu, uint8_t m) { DoLoad(cpu, cpu.A, cpu.A & m); }
[[gnu::always_inline]] static inline void DoEor(M6502& cpu, uint8_t m) { DoLoad(cpu, cpu.A, cpu.A ^ m); }

[[gnu::always_inline]] static inline void DoCompare(M6502& cpu, uint8_t reg, uint8_t m) {
  const uint8_t carry = reg >= m ? FlagC : 0;
  cpu.P = (cpu.P & ~(FlagN | FlagZ | FlagC)) | ZnFlagTable[uint8_t(reg - m)] | carry;
}

// N and V are copied from the operand's bits 7 and 6; Z looks at A AND m.
[[gnu::always_inline]] static inline void DoBit(M6502& cpu, uint8_t m) {
  const uint8_t zero = (cpu.A & m) == 0 ? FlagZ : 0;
  cpu.P = (cpu.P & ~(FlagN | FlagV | FlagZ)) | (m & (FlagN | FlagV)) | zero;
}

// --- Arithmetic -----------------------------------------------------------------

// P's byte, taken into a host register whole. Where a run keeps P in its
// stack frame (the real console's, whose bus leaves the compiler fewer
// registers), GCC otherwise reads the byte as four bytes to add its carry,
// a load that the one-byte store of P before it cannot forward: it waits
// for the store to complete, a dozen cycles on every ADC and SBC.
[[gnu::always_inline]] static inline uint8_t InRegister(uint8_t value) {
  asm("" : "+r"(value));
  return value;
}

[[gnu::always_inline]] static inline void DoAdcBinary(M6502& cpu, uint8_t m) {
  const unsigned a = cpu.A;
  const unsigned r = a + m + (InRegister(cpu.P) & FlagC);
  // Overflow: both operands share a sign that the result does not.
  const uint8_t overflow = (~(a ^ m) & (a ^ r) & 0x80) ? FlagV : 0;
  const uint8_t carry = r > 0xFF ? FlagC : 0;
  cpu.A = uint8_t(r);
  cpu.P = (cpu.P & ~(FlagN | FlagV | FlagZ | FlagC)) | ZnFlagTable[cpu.A] | overflow | carry;
}

[[gnu::always_inline]] static inline void DoSbcBinary(M6502& cpu, uint8_t m) {
  const int a = cpu.A;
  const int r = a - m - (1 - (InRegister(cpu.P) & FlagC));
  // Overflow: the operands differ in sign and the result's sign is not A's.
  const uint8_t overflow = ((a ^ m) & (a ^ r) & 0x80) ? FlagV : 0;
  const uint8_t carry = r >= 0 ? FlagC : 0;
  cpu.A = uint8_t(r);
  cpu.P = (cpu.P & ~(FlagN | FlagV | FlagZ | FlagC)) | ZnFlagTable[cpu.A] | overflow | carry;
}

// The design's decimal mode adjusts each digit once and changes only C:
// N, V and Z keep what they held. Digits above 9 go through unchecked.
[[gnu::always_inline]] static inline void DoAdcDecimal(M6502& cpu, uint8_t m) {
  unsigned low = (cpu.A & 0x0F) + (m & 0x0F) + (cpu.P & FlagC);
  if (low > 9) low += 6;
  unsigned high = (cpu.A >> 4) + (m >> 4) + (low > 0x0F ? 1 : 0);
  if (high > 9) high += 6;
  cpu.A = uint8_t(high << 4 | (low & 0x0F));
  cpu.P = (cpu.P & ~FlagC) | (high > 0x0F ? FlagC : 0);
}

// Each digit works as a byte, so a digit that goes below zero wraps to
// 0xF0..0xFF and its bit 4 is the borrow.
[[gnu::always_inline]] static inline void DoSbcDecimal(M6502& cpu, uint8_t m) {
  uint8_t low = (cpu.A & 0x0F) - (1 - (cpu.P & FlagC)) - (m & 0x0F);
  if (low & 0x10) low -= 6;
  const uint8_t borrow = (low >> 4) & 1;
  uint8_t high = (cpu.A >> 4) - borrow - (m >> 4);
  if (high & 0x10) high -= 6;
  cpu.A = uint8_t(high << 4 | (low & 0x0F));
  cpu.P = (cpu.P & ~FlagC) | (high <= 0x0F ? FlagC : 0);
}

// The NMOS chip's decimal addition. The low digit is adjusted first, with a
// carry of 0x10 into the high one; N and V come from the sum before the high
// digit is adjusted, Z from the binary sum, C from the adjusted high digit.
[[gnu::always_inline]] static inline void DoAdcDecimalNmos(M6502& cpu, uint8_t m) {
  const unsigned a = cpu.A;
  const unsigned carryIn = cpu.P & FlagC;
  unsigned low = (a & 0x0F) + (m & 0x0F) + carryIn;
  if (low >= 0x0A) low = ((low + 0x06) & 0x0F) + 0x10;
  unsigned sum = (a & 0xF0) + (m & 0xF0) + low;
  const uint8_t negative = sum & 0x80 ? FlagN : 0;
  const uint8_t overflow = (~(a ^ m) & (a ^ sum) & 0x80) ? FlagV : 0;
  const uint8_t zero = uint8_t(a + m + carryIn) == 0 ? FlagZ : 0;
  if (sum >= 0xA0) sum += 0x60;
  cpu.A = uint8_t(sum);
  cpu.P = (cpu.P & ~(FlagN | FlagV | FlagZ | FlagC)) | negative | overflow | zero | (sum > 0xFF ? FlagC : 0);
}

// The NMOS chip's decimal subtraction: every flag as in binary, only the
// result adjusted, digit by digit.
[[gnu::always_inline]] static inline void DoSbcDecimalNmos(M6502& cpu, uint8_t m) {
  const int a = cpu.A;
  const int borrowIn = 1 - (cpu.P & FlagC);
  int low = (a & 0x0F) - (m & 0x0F) - borrowIn;
  if (low < 0) low = ((low - 0x06) & 0x0F) - 0x10;
  int difference = (a & 0xF0) - (m & 0xF0) + low;
  if (difference < 0) difference -= 0x60;
  DoSbcBinary(cpu, m);
  cpu.A = uint8_t(difference);
}

// --- Shifts, rotates, increments: value in, result out, flags set -------------

[[gnu::always_inline]] static inline uint8_t DoAsl(M6502& cpu, uint8_t v) {
  const uint8_t r = v << 1;
  cpu.P = (cpu.P & ~(FlagN | FlagZ | FlagC)) | ZnFlagTable[r] | (v >> 7);
  return r;
}

[[gnu::always_inline]] static inline uint8_t DoLsr(M6502& cpu, uint8_t v) {
  const uint8_t r = v >> 1;
  cpu.P = (cpu.P & ~(FlagN | FlagZ | FlagC)) | ZnFlagTable[r] | (v & FlagC);
  return r;
}

[[gnu::always_inline]] static inline uint8_t DoRol(M6502& cpu, uint8_t v) {
  const uint8_t r = v << 1 | (cpu.P & FlagC);
  cpu.P = (cpu.P & ~(FlagN | FlagZ | FlagC)) | ZnFlagTable[r] | (v >> 7);
  return r;
}

[[gnu::always_inline]] static inline uint8_t DoRor(M6502& cpu, uint8_t v) {
  const uint8_t r = v >> 1 | (cpu.P & FlagC) << 7;
  cpu.P = (cpu.P & ~(FlagN | FlagZ | FlagC)) | ZnFlagTable[r] | (v & FlagC);
  return r;
}

[[gnu::always_inline]] static inline uint8_t DoInc(M6502& cpu, uint8_t v) {
  SetZn(cpu, v + 1);
  return v + 1;
}

[[gnu::always_inline]] static inline uint8_t DoDec(M6502& cpu, uint8_t v) {
  SetZn(cpu, v - 1);
  return v - 1;
}

// --- The NMOS chip's undocumented instructions ------------------------------------
// Each read-modify-write one is a documented shift or step on memory whose
// result goes on into a documented operation on A (SLO: ASL, then ORA), so
// it sets the flags as that operation does. ADC and SBC are the chip's, in
// decimal mode too.

[[gnu::always_inline]] static inline void DoAdcNmos(M6502& cpu, uint8_t m) {
  if (!(cpu.P & FlagD)) [[likely]] {
    DoAdcBinary(cpu, m);
  } else {
    DoAdcDecimalNmos(cpu, m);
  }
}

[[gnu::always_inline]] static inline void DoSbcNmos(M6502& cpu, uint8_t m) {
  if (!(cpu.P & FlagD)) [[likely]] {
    DoSbcBinary(cpu, m);
  } else {
    DoSbcDecimalNmos(cpu, m);
  }
}

[[gnu::always_inline]] static inline uint8_t DoSlo(M6502& cpu, uint8_t v) {
  const uint8_t r = DoAsl(cpu, v);
  DoOra(cpu, r);
  return r;
}

[[gnu::always_inline]] static inline uint8_t DoRla(M6502& cpu, uint8_t v) {
  const uint8_t r = DoRol(cpu, v);
  DoAnd(cpu, r);
  return r;
}

[[gnu::always_inline]] static inline uint8_t DoSre(M6502& cpu, uint8_t v) {
  const uint8_t r = DoLsr(cpu, v);
  DoEor(cpu, r);
  return r;
}

// The rotate's carry is the addition's carry in.
[[gnu::always_inline]] static inline uint8_t DoRra(M6502& cpu, uint8_t v) {
  const uint8_t r = DoRor(cpu, v);
  DoAdcNmos(cpu, r);
  return r;
}

// The compare sets N, Z and C; DEC's own N and Z are lost to it.
[[gnu::always_inline]] static inline uint8_t DoDcp(M6502& cpu, uint8_t v) {
  const uint8_t r = v - 1;
  DoCompare(cpu, cpu.A, r);
  return r;
}

[[gnu::always_inline]] static inline uint8_t DoIsc(M6502& cpu, uint8_t v) {
  const uint8_t r = v + 1;
  DoSbcNmos(cpu, r);
  return r;
}

// LAX and LXA: A and X both get the value.
[[gnu::always_inline]] static inline void DoLax(M6502& cpu, uint8_t v) {
  cpu.X = v;
  DoLoad(cpu, cpu.A, v);
}

// AND, then C copied from N, as if the result had gone through ASL.
[[gnu::always_inline]] static inline void DoAnc(M6502& cpu, uint8_t m) {
  DoAnd(cpu, m);
  cpu.P = (cpu.P & ~FlagC) | (cpu.A >> 7);
}

// AND, then ROR A, with C and V of their own: C is bit 6 of the result, V
// is bit 6 XOR bit 5. In decimal mode N and Z are those of the rotated
// value before any adjustment, V is set when the rotate changed bit 6, and
// each digit of the rotated value is adjusted by 6 when the same digit of
// the AND's result, plus its lowest bit, is more than 5; C is set when the
// high digit is.
[[gnu::always_inline]] static inline void DoArr(M6502& cpu, uint8_t m) {
  const uint8_t t = cpu.A & m;
  uint8_t r = t >> 1 | (cpu.P & FlagC) << 7;
  if (!(cpu.P & FlagD)) {
    cpu.A = r;
    const uint8_t carry = (r >> 6) & FlagC;
    const uint8_t overflow = ((r ^ r << 1) & 0x40) ? FlagV : 0;
    cpu.P = (cpu.P & ~(FlagN | FlagV | FlagZ | FlagC)) | ZnFlagTable[r] | overflow | carry;
    return;
  }
  const uint8_t flags = ZnFlagTable[r] | (((t ^ r) & 0x40) ? FlagV : 0);
  if ((t & 0x0F) + (t & 0x01) > 0x05) r = (r & 0xF0) | ((r + 0x06) & 0x0F);
  const bool highAdjusted = (t & 0xF0) + (t & 0x10) > 0x50;
  if (highAdjusted) r += 0x60;
  cpu.A = r;
  cpu.P = (cpu.P & ~(FlagN | FlagV | FlagZ | FlagC)) | flags | (highAdjusted ? FlagC : 0);
}

// X = (A AND X) - m, without borrow in, its flags as CMP's.
[[gnu::always_inline]] static inline void DoSbx(M6502& cpu, uint8_t m) {
  const uint8_t ax = cpu.A & cpu.X;
  DoCompare(cpu, ax, m);
  cpu.X = ax - m;
}

// The test after a branch, a jump, a call, a return or BRK: the caller's
// AfterJump where it has one, else its test after every instruction. Only
// these instructions can end where they began, so a caller that looks for
// such a trap looks for it here alone.
template <class Until, class State>
[[gnu::always_inline]] static inline bool TestAfterJump(Until& until, State& cpu, uint16_t start) {
  if constexpr (requires { until.AfterJump(cpu, start); }) {
    return until.AfterJump(cpu, start);
  } else {
    return until(cpu, start);
  }
}

// --- The instructions on a bus, in a mode ---------------------------------------

template <class Bus, CpuMode Mode>
struct Core {
  using State = typename Bus::State;
  static constexpr bool Nmos = Mode == CpuMode::Nmos;

  [[gnu::always_inline]] static uint8_t Read(State& cpu, uint16_t address) { return Bus::Read(cpu, address); }
  [[gnu::always_inline]] static void Write(State& cpu, uint16_t address, uint8_t value) {
    Bus::Write(cpu, address, value);
  }

  // A bus may fetch the code its own way (the real console's bus for a
  // cartridge without banks, real_console.h). Its FetchOpcode answers the
  // opcode, or a number above 0xFF for an instruction that it cannot fetch
  // so, which the core then has the bus run on its own (RunAlone); every
  // other instruction's operands it fetches with FetchOperand. Any other bus
  // fetches with Read.
  static constexpr bool FetchesItsOwnWay = requires(State& cpu) {
    Bus::FetchOpcode(cpu, uint16_t{});
    Bus::FetchOperand(cpu, uint16_t{});
    Bus::RunAlone(cpu);
  };
  [[gnu::always_inline]] static unsigned FetchOpcode(State& cpu, uint16_t address) {
    if constexpr (FetchesItsOwnWay) {
      return Bus::FetchOpcode(cpu, address);
    } else {
      return Read(cpu, address);
    }
  }

  // A cycle whose access the chip makes and whose value it drops. On the
  // real console such a read still has its effects (a timer flag cleared, a
  // bank switched); the design makes none.
  [[gnu::always_inline]] static void DummyRead(State& cpu, uint16_t address) {
    if constexpr (Nmos) Bus::Read(cpu, address);
  }

  // The second cycle of a one-byte instruction reads the byte after it.
  [[gnu::always_inline]] static void Idle(State& cpu) { DummyRead(cpu, cpu.PC); }

  // --- Operand fetch and addressing ------------------------------------------
  // Every operand byte is read at PC, which then moves on, wrapping at 16 bits.

  [[gnu::always_inline]] static uint8_t FetchByte(State& cpu) {
    if constexpr (FetchesItsOwnWay) {
      return Bus::FetchOperand(cpu, cpu.PC++);
    } else {
      return Read(cpu, cpu.PC++);
    }
  }

  [[gnu::always_inline]] static uint16_t FetchWord(State& cpu) {
    const uint8_t low = FetchByte(cpu);
    return low | FetchByte(cpu) << 8;
  }

  [[gnu::always_inline]] static uint16_t AddressZeroPage(State& cpu) { return FetchByte(cpu); }

  // Indexed zero page stays in page 0. The chip reads the unindexed address
  // while it adds.
  [[gnu::always_inline]] static uint16_t AddressZeroPageIndexed(State& cpu, uint8_t index) {
    const uint8_t base = FetchByte(cpu);
    DummyRead(cpu, base);
    return uint8_t(base + index);
  }
  [[gnu::always_inline]] static uint16_t AddressZeroPageX(State& cpu) {
    return AddressZeroPageIndexed(cpu, cpu.X);
  }
  [[gnu::always_inline]] static uint16_t AddressZeroPageY(State& cpu) {
    return AddressZeroPageIndexed(cpu, cpu.Y);
  }

  [[gnu::always_inline]] static uint16_t AddressAbsolute(State& cpu) { return FetchWord(cpu); }

  // The chip adds the index to the low byte first and reads there, in the
  // base's page. A read that lands there is done; one that crossed a page
  // takes a cycle more for the real address. A write or a read-modify-write
  // always takes that cycle, so its first access is always the dummy read.
  [[gnu::always_inline]] static uint16_t Index(State& cpu, uint16_t base, uint8_t index, bool forWrite) {
    const uint16_t address = uint16_t(base + index);
    if constexpr (Nmos) {
      const uint16_t unfixed = (base & 0xFF00) | (address & 0x00FF);
      if (forWrite) {
        DummyRead(cpu, unfixed);
      } else if (unfixed != address) [[unlikely]] {
        ChargeCycles(cpu, 1);
        DummyRead(cpu, unfixed);
      }
    }
    return address;
  }

  [[gnu::always_inline]] static uint16_t AddressAbsoluteX(State& cpu) {
    return Index(cpu, FetchWord(cpu), cpu.X, false);
  }
  [[gnu::always_inline]] static uint16_t AddressAbsoluteY(State& cpu) {
    return Index(cpu, FetchWord(cpu), cpu.Y, false);
  }
  [[gnu::always_inline]] static uint16_t AddressAbsoluteXForWrite(State& cpu) {
    return Index(cpu, FetchWord(cpu), cpu.X, true);
  }
  [[gnu::always_inline]] static uint16_t AddressAbsoluteYForWrite(State& cpu) {
    return Index(cpu, FetchWord(cpu), cpu.Y, true);
  }

  // A pointer in page zero. The design reads its high byte from the next
  // address, so a pointer at 0xFF takes it from 0x0100; the chip wraps within
  // page zero and takes it from 0x00.
  [[gnu::always_inline]] static uint16_t ReadZeroPagePointer(State& cpu, uint8_t at) {
    const uint8_t low = Read(cpu, at);
    const uint16_t next = Nmos ? uint8_t(at + 1) : uint16_t(at + 1);
    return low | Read(cpu, next) << 8;
  }

  [[gnu::always_inline]] static uint16_t AddressIndirectX(State& cpu) {
    const uint8_t base = FetchByte(cpu);
    DummyRead(cpu, base);
    return ReadZeroPagePointer(cpu, uint8_t(base + cpu.X));
  }

  [[gnu::always_inline]] static uint16_t AddressIndirectY(State& cpu) {
    return Index(cpu, ReadZeroPagePointer(cpu, FetchByte(cpu)), cpu.Y, false);
  }
  [[gnu::always_inline]] static uint16_t AddressIndirectYForWrite(State& cpu) {
    return Index(cpu, ReadZeroPagePointer(cpu, FetchByte(cpu)), cpu.Y, true);
  }

  // SHA, SHX, SHY and TAS store a register ANDed with the high byte of the
  // base address plus one, with a store's cycles. Where the index crosses a
  // page the chip puts that same byte on the address bus as the high byte
  // of the address, in place of the fixed-up one.
  [[gnu::always_inline]] static void StoreAndHigh(State& cpu, uint16_t base, uint8_t index, uint8_t value) {
    const uint16_t address = Index(cpu, base, index, true);
    const uint8_t stored = value & ((base >> 8) + 1);
    const bool crossed = (address ^ base) & 0xFF00;
    Write(cpu, crossed ? uint16_t(stored << 8 | (address & 0x00FF)) : address, stored);
  }

  // --- Arithmetic by mode ------------------------------------------------------

  [[gnu::always_inline]] static void Adc(State& cpu, uint8_t m) {
    if constexpr (Nmos) {
      DoAdcNmos(cpu, m);
    } else if (!(cpu.P & FlagD)) {
      DoAdcBinary(cpu, m);
    } else {
      DoAdcDecimal(cpu, m);
    }
  }

  [[gnu::always_inline]] static void Sbc(State& cpu, uint8_t m) {
    if constexpr (Nmos) {
      DoSbcNmos(cpu, m);
    } else if (!(cpu.P & FlagD)) {
      DoSbcBinary(cpu, m);
    } else {
      DoSbcDecimal(cpu, m);
    }
  }

  // The design reads and writes the result once, so INC on WSYNC moves the
  // counter once; the chip writes the unchanged value back first.
  template <uint8_t (*Operation)(M6502&, uint8_t)>
  [[gnu::always_inline]] static void Modify(State& cpu, uint16_t address) {
    const uint8_t value = Read(cpu, address);
    if constexpr (Nmos) Write(cpu, address, value);
    Write(cpu, address, Operation(cpu, value));
  }

  // --- Stack and control flow --------------------------------------------------
  // The stack is page 1: a push writes at 0x100 + S, then S moves down; S
  // wraps within the page. The chip reads the stack at S once before it
  // moves S up for a pull.

  [[gnu::always_inline]] static void Push(State& cpu, uint8_t value) {
    Write(cpu, 0x100 | cpu.S, value);
    cpu.S--;
  }

  [[gnu::always_inline]] static uint8_t Pull(State& cpu) {
    cpu.S++;
    return Read(cpu, 0x100 | cpu.S);
  }

  [[gnu::always_inline]] static void StackIdle(State& cpu) { DummyRead(cpu, 0x100 | cpu.S); }

  // The bits of a pulled P that reach the register: the design takes bit 4
  // as pulled, the chip keeps bits 4 and 5 as they are.
  [[gnu::always_inline]] static void PullFlags(State& cpu, uint8_t pulled, uint8_t designForced) {
    if constexpr (Nmos) {
      cpu.P = (pulled & ~(FlagB | FlagBit5)) | (cpu.P & (FlagB | FlagBit5));
    } else {
      cpu.P = pulled | designForced;
    }
  }

  // The design pushes P exactly as held; the chip pushes it with bits 4 and 5 set.
  [[gnu::always_inline]] static uint8_t FlagsToPush(State& cpu, uint8_t designForced) {
    return Nmos ? cpu.P | FlagB | FlagBit5 : cpu.P | designForced;
  }

  [[gnu::always_inline]] static void Pha(State& cpu) {
    Idle(cpu);
    Push(cpu, cpu.A);
  }

  [[gnu::always_inline]] static uint8_t Pla(State& cpu) {
    Idle(cpu);
    StackIdle(cpu);
    return Pull(cpu);
  }

  [[gnu::always_inline]] static void Php(State& cpu) {
    Idle(cpu);
    Push(cpu, FlagsToPush(cpu, 0));
  }

  // The design's PLP sets bits 4 and 5 whatever it pulls.
  [[gnu::always_inline]] static void Plp(State& cpu) {
    Idle(cpu);
    StackIdle(cpu);
    PullFlags(cpu, Pull(cpu), FlagB | FlagBit5);
  }

  // A taken branch costs one more cycle. On the chip it reads the next
  // opcode meanwhile, and a target in another page costs one more, with a
  // read at the target's offset in the old page. Both are charged before
  // those reads, so that they too see the instruction's whole cost. The
  // design charges no page crossing, and a branch not taken skips its offset
  // without reading it.
  [[gnu::always_inline]] static void Branch(State& cpu, bool taken) {
    if constexpr (Nmos) {
      const uint8_t offset = FetchByte(cpu);
      if (!taken) return;
      const uint16_t target = uint16_t(cpu.PC + ((offset ^ 0x80) - 0x80));
      const bool crossed = (target ^ cpu.PC) & 0xFF00;
      // Written as a charge and one more when crossed, GCC folds the crossing
      // into the carry of its compare (cmp, adc); `crossed ? 2 : 1` took four
      // instructions.
      ChargeCycles(cpu, 1);
      if (crossed) [[unlikely]] ChargeCycles(cpu, 1);
      DummyRead(cpu, cpu.PC);
      if (crossed) DummyRead(cpu, (cpu.PC & 0xFF00) | (target & 0x00FF));
      cpu.PC = target;
    } else if (taken) {
      // The offset is sign-extended by arithmetic on a whole int: from an
      // int8_t the compiler loads it into the low 16 bits of a register, and
      // the new PC then waits on whatever that register held before.
      const int offset = (FetchByte(cpu) ^ 0x80) - 0x80;
      cpu.PC += offset;
      ChargeCycles(cpu, 1);
    } else {
      cpu.PC++;
    }
  }

  // JMP (w): the pointer's high byte comes from the same page as its low byte.
  [[gnu::always_inline]] static void JmpIndirect(State& cpu) {
    const uint16_t w = FetchWord(cpu);
    const uint8_t low = Read(cpu, w);
    cpu.PC = low | Read(cpu, (w & 0xFF00) | ((w + 1) & 0x00FF)) << 8;
  }

  // The pushed return address is that of the JSR's last byte. The design
  // reads both target bytes before the pushes; the chip reads the stack,
  // pushes, and only then fetches the high byte.
  [[gnu::always_inline]] static void Jsr(State& cpu) {
    const uint8_t low = FetchByte(cpu);
    if constexpr (Nmos) {
      StackIdle(cpu);
      Push(cpu, cpu.PC >> 8);
      Push(cpu, cpu.PC & 0xFF);
      cpu.PC = low | Read(cpu, cpu.PC) << 8;
    } else {
      const uint8_t high = Read(cpu, cpu.PC);
      Push(cpu, cpu.PC >> 8);
      Push(cpu, cpu.PC & 0xFF);
      cpu.PC = low | high << 8;
    }
  }

  // The chip reads the pulled address before it moves on to the next one.
  [[gnu::always_inline]] static void Rts(State& cpu) {
    Idle(cpu);
    StackIdle(cpu);
    const uint8_t low = Pull(cpu);
    const uint8_t high = Pull(cpu);
    cpu.PC = low | high << 8;
    DummyRead(cpu, cpu.PC);
    cpu.PC++;
  }

  // The design's RTI forces bit 5 only: bit 4 comes back as it was pulled.
  [[gnu::always_inline]] static void Rti(State& cpu) {
    Idle(cpu);
    StackIdle(cpu);
    PullFlags(cpu, Pull(cpu), FlagBit5);
    const uint8_t low = Pull(cpu);
    const uint8_t high = Pull(cpu);
    cpu.PC = low | high << 8;
  }

  // BRK skips the byte after it (the chip reads it) and pushes P with bit 4
  // set. The design leaves bit 4 of P itself alone and clears D as well as
  // setting I; the chip leaves D alone.
  [[gnu::always_inline]] static void Brk(State& cpu) {
    if constexpr (Nmos) {
      FetchByte(cpu);
    } else {
      cpu.PC++;
    }
    Push(cpu, cpu.PC >> 8);
    Push(cpu, cpu.PC & 0xFF);
    Push(cpu, FlagsToPush(cpu, FlagB));
    cpu.P = Nmos ? cpu.P | FlagI : (cpu.P | FlagI) & ~FlagD;
    const uint8_t low = Read(cpu, 0xFFFE);
    cpu.PC = low | Read(cpu, 0xFFFF) << 8;
  }

  // --- Reset and step ----------------------------------------------------------

  [[gnu::always_inline]] static void Reset(State& cpu) {
    cpu.Y = cpu.X = cpu.A = 0;
    cpu.P = FlagBit5 | FlagZ;  // I clear: no interrupt exists to disable
    cpu.S = 0xFF;
    const uint8_t low = Read(cpu, 0xFFFC);
    cpu.PC = low | Read(cpu, 0xFFFD) << 8;
    cpu.CycleCount = cpu.CyclePeriod;
  }

  // Runs instructions one after another until `until(cpu, start)` returns
  // true after one of them (`start`: the address where that instruction
  // began). `until` is the caller's small object, called after every
  // instruction: a sample generator that writes the frames due, a count, a
  // trap (through TestAfterJump, above). Both it and the state are copied in
  // for the run and back out at its end, so that the compiler knows that
  // nothing else reaches them: the record's registers and the cycle count
  // live in host registers. What out-of-line procedures see (the real
  // console's chips) the state only points to.
  //
  // Each instruction ends with the test and the jump to the next opcode's
  // code through Handlers, so that every instruction has a jump of its own
  // for the host's predictor to learn, where one switch in a loop would share
  // one among all. GCC never inlines a function that jumps through a table of
  // labels, so Run is one call for the whole run.
  template <class Until>
  static void Run(State& shared, Until& until) {
    State cpu = shared;
    Until check = until;
    uint16_t opcodeAt;
    uint8_t opcode;

    // Where each opcode's code starts, by opcode; Bad ends the run. The
    // undocumented opcodes are the chip's alone: in the design's mode their
    // entries are Bad as well, so that none of their code is compiled there.
#define UNDOC(label) (Nmos ? &&label : &&Bad)
    static const void* const Handlers[256] = {
        &&Op00,       &&Op01,       &&Bad,        UNDOC(Op03),  UNDOC(Op04),  &&Op05,       &&Op06,       UNDOC(Op07),  // 0x
        &&Op08,       &&Op09,       &&Op0A,       UNDOC(Op0B),  UNDOC(Op0C),  &&Op0D,       &&Op0E,       UNDOC(Op0F),
        &&Op10,       &&Op11,       &&Bad,        UNDOC(Op13),  UNDOC(Op14),  &&Op15,       &&Op16,       UNDOC(Op17),  // 1x
        &&Op18,       &&Op19,       UNDOC(Op1A),  UNDOC(Op1B),  UNDOC(Op1C),  &&Op1D,       &&Op1E,       UNDOC(Op1F),
        &&Op20,       &&Op21,       &&Bad,        UNDOC(Op23),  &&Op24,       &&Op25,       &&Op26,       UNDOC(Op27),  // 2x
        &&Op28,       &&Op29,       &&Op2A,       UNDOC(Op2B),  &&Op2C,       &&Op2D,       &&Op2E,       UNDOC(Op2F),
        &&Op30,       &&Op31,       &&Bad,        UNDOC(Op33),  UNDOC(Op34),  &&Op35,       &&Op36,       UNDOC(Op37),  // 3x
        &&Op38,       &&Op39,       UNDOC(Op3A),  UNDOC(Op3B),  UNDOC(Op3C),  &&Op3D,       &&Op3E,       UNDOC(Op3F),
        &&Op40,       &&Op41,       &&Bad,        UNDOC(Op43),  UNDOC(Op44),  &&Op45,       &&Op46,       UNDOC(Op47),  // 4x
        &&Op48,       &&Op49,       &&Op4A,       UNDOC(Op4B),  &&Op4C,       &&Op4D,       &&Op4E,       UNDOC(Op4F),
        &&Op50,       &&Op51,       &&Bad,        UNDOC(Op53),  UNDOC(Op54),  &&Op55,       &&Op56,       UNDOC(Op57),  // 5x
        &&Op58,       &&Op59,       UNDOC(Op5A),  UNDOC(Op5B),  UNDOC(Op5C),  &&Op5D,       &&Op5E,       UNDOC(Op5F),
        &&Op60,       &&Op61,       &&Bad,        UNDOC(Op63),  UNDOC(Op64),  &&Op65,       &&Op66,       UNDOC(Op67),  // 6x
        &&Op68,       &&Op69,       &&Op6A,       UNDOC(Op6B),  &&Op6C,       &&Op6D,       &&Op6E,       UNDOC(Op6F),
        &&Op70,       &&Op71,       &&Bad,        UNDOC(Op73),  UNDOC(Op74),  &&Op75,       &&Op76,       UNDOC(Op77),  // 7x
        &&Op78,       &&Op79,       UNDOC(Op7A),  UNDOC(Op7B),  UNDOC(Op7C),  &&Op7D,       &&Op7E,       UNDOC(Op7F),
        UNDOC(Op80),  &&Op81,       UNDOC(Op82),  UNDOC(Op83),  &&Op84,       &&Op85,       &&Op86,       UNDOC(Op87),  // 8x
        &&Op88,       UNDOC(Op89),  &&Op8A,       UNDOC(Op8B),  &&Op8C,       &&Op8D,       &&Op8E,       UNDOC(Op8F),
        &&Op90,       &&Op91,       &&Bad,        UNDOC(Op93),  &&Op94,       &&Op95,       &&Op96,       UNDOC(Op97),  // 9x
        &&Op98,       &&Op99,       &&Op9A,       UNDOC(Op9B),  UNDOC(Op9C),  &&Op9D,       UNDOC(Op9E),  UNDOC(Op9F),
        &&OpA0,       &&OpA1,       &&OpA2,       UNDOC(OpA3),  &&OpA4,       &&OpA5,       &&OpA6,       UNDOC(OpA7),  // Ax
        &&OpA8,       &&OpA9,       &&OpAA,       UNDOC(OpAB),  &&OpAC,       &&OpAD,       &&OpAE,       UNDOC(OpAF),
        &&OpB0,       &&OpB1,       &&Bad,        UNDOC(OpB3),  &&OpB4,       &&OpB5,       &&OpB6,       UNDOC(OpB7),  // Bx
        &&OpB8,       &&OpB9,       &&OpBA,       UNDOC(OpBB),  &&OpBC,       &&OpBD,       &&OpBE,       UNDOC(OpBF),
        &&OpC0,       &&OpC1,       UNDOC(OpC2),  UNDOC(OpC3),  &&OpC4,       &&OpC5,       &&OpC6,       UNDOC(OpC7),  // Cx
        &&OpC8,       &&OpC9,       &&OpCA,       UNDOC(OpCB),  &&OpCC,       &&OpCD,       &&OpCE,       UNDOC(OpCF),
        &&OpD0,       &&OpD1,       &&Bad,        UNDOC(OpD3),  UNDOC(OpD4),  &&OpD5,       &&OpD6,       UNDOC(OpD7),  // Dx
        &&OpD8,       &&OpD9,       UNDOC(OpDA),  UNDOC(OpDB),  UNDOC(OpDC),  &&OpDD,       &&OpDE,       UNDOC(OpDF),
        &&OpE0,       &&OpE1,       UNDOC(OpE2),  UNDOC(OpE3),  &&OpE4,       &&OpE5,       &&OpE6,       UNDOC(OpE7),  // Ex
        &&OpE8,       &&OpE9,       &&OpEA,       UNDOC(OpEB),  &&OpEC,       &&OpED,       &&OpEE,       UNDOC(OpEF),
        &&OpF0,       &&OpF1,       &&Bad,        UNDOC(OpF3),  UNDOC(OpF4),  &&OpF5,       &&OpF6,       UNDOC(OpF7),  // Fx
        &&OpF8,       &&OpF9,       UNDOC(OpFA),  UNDOC(OpFB),  UNDOC(OpFC),  &&OpFD,       &&OpFE,       UNDOC(OpFF),
    };
#undef UNDOC

    // The opcode's fetch, then the charge of its base cost to CycleCount
    // before any other access, so that a store to WSYNC already sees its
    // whole cost.
#define DISPATCH                                                          \
  do {                                                                    \
    opcodeAt = cpu.PC;                                                    \
    const unsigned fetched = FetchOpcode(cpu, opcodeAt);                  \
    if (fetched > 0xFF) [[unlikely]] goto Alone;                          \
    opcode = uint8_t(fetched);                                            \
    ChargeCycles(cpu, Nmos ? NmosCycleTable[opcode] : CycleTable[opcode]); \
    cpu.PC = opcodeAt + 1;                                                \
    goto* Handlers[opcode];                                               \
  } while (0)
#define NEXT                                 \
  do {                                       \
    if (check(cpu, opcodeAt)) goto Finished; \
    DISPATCH;                                \
  } while (0)
  // After the instructions that can set PC anywhere (branches, jumps, calls,
  // returns, BRK): only these can leave PC where they began.
#define NEXT_AFTER_JUMP                                     \
  do {                                                      \
    if (TestAfterJump(check, cpu, opcodeAt)) goto Finished; \
    DISPATCH;                                               \
  } while (0)
  // An undocumented opcode's instruction, compiled in the chip's mode only;
  // the design's table never leads there.
#define NMOS(...)       \
  if constexpr (Nmos) { \
    __VA_ARGS__;        \
  } else                \
    goto Bad

    DISPATCH;

      Op00: Brk(cpu); NEXT_AFTER_JUMP;                                                // BRK
      Op01: DoOra(cpu, Read(cpu, AddressIndirectX(cpu))); NEXT;                       // ORA (zp,X)
      Op03: NMOS(Modify<DoSlo>(cpu, AddressIndirectX(cpu))); NEXT;                    // SLO (zp,X)
      Op04: NMOS(Read(cpu, AddressZeroPage(cpu))); NEXT;                              // NOP zp
      Op05: DoOra(cpu, Read(cpu, AddressZeroPage(cpu))); NEXT;                        // ORA zp
      Op06: Modify<DoAsl>(cpu, AddressZeroPage(cpu)); NEXT;                           // ASL zp
      Op07: NMOS(Modify<DoSlo>(cpu, AddressZeroPage(cpu))); NEXT;                     // SLO zp
      Op08: Php(cpu); NEXT;                                                           // PHP
      Op09: DoOra(cpu, FetchByte(cpu)); NEXT;                                         // ORA #
      Op0A: Idle(cpu); cpu.A = DoAsl(cpu, cpu.A); NEXT;                               // ASL A
      Op0B: NMOS(DoAnc(cpu, FetchByte(cpu))); NEXT;                                   // ANC #
      Op0C: NMOS(Read(cpu, AddressAbsolute(cpu))); NEXT;                              // NOP abs
      Op0D: DoOra(cpu, Read(cpu, AddressAbsolute(cpu))); NEXT;                        // ORA abs
      Op0E: Modify<DoAsl>(cpu, AddressAbsolute(cpu)); NEXT;                           // ASL abs
      Op0F: NMOS(Modify<DoSlo>(cpu, AddressAbsolute(cpu))); NEXT;                     // SLO abs

      Op10: Branch(cpu, !(cpu.P & FlagN)); NEXT_AFTER_JUMP;                           // BPL
      Op11: DoOra(cpu, Read(cpu, AddressIndirectY(cpu))); NEXT;                       // ORA (zp),Y
      Op13: NMOS(Modify<DoSlo>(cpu, AddressIndirectYForWrite(cpu))); NEXT;            // SLO (zp),Y
      Op14: NMOS(Read(cpu, AddressZeroPageX(cpu))); NEXT;                             // NOP zp,X
      Op15: DoOra(cpu, Read(cpu, AddressZeroPageX(cpu))); NEXT;                       // ORA zp,X
      Op16: Modify<DoAsl>(cpu, AddressZeroPageX(cpu)); NEXT;                          // ASL zp,X
      Op17: NMOS(Modify<DoSlo>(cpu, AddressZeroPageX(cpu))); NEXT;                    // SLO zp,X
      Op18: Idle(cpu); cpu.P &= ~FlagC; NEXT;                                         // CLC
      Op19: DoOra(cpu, Read(cpu, AddressAbsoluteY(cpu))); NEXT;                       // ORA abs,Y
      Op1A: NMOS(Idle(cpu)); NEXT;                                                    // NOP
      Op1B: NMOS(Modify<DoSlo>(cpu, AddressAbsoluteYForWrite(cpu))); NEXT;            // SLO abs,Y
      Op1C: NMOS(Read(cpu, AddressAbsoluteX(cpu))); NEXT;                             // NOP abs,X
      Op1D: DoOra(cpu, Read(cpu, AddressAbsoluteX(cpu))); NEXT;                       // ORA abs,X
      Op1E: Modify<DoAsl>(cpu, AddressAbsoluteXForWrite(cpu)); NEXT;                  // ASL abs,X
      Op1F: NMOS(Modify<DoSlo>(cpu, AddressAbsoluteXForWrite(cpu))); NEXT;            // SLO abs,X

      Op20: Jsr(cpu); NEXT_AFTER_JUMP;                                                // JSR abs
      Op21: DoAnd(cpu, Read(cpu, AddressIndirectX(cpu))); NEXT;                       // AND (zp,X)
      Op23: NMOS(Modify<DoRla>(cpu, AddressIndirectX(cpu))); NEXT;                    // RLA (zp,X)
      Op24: DoBit(cpu, Read(cpu, AddressZeroPage(cpu))); NEXT;                        // BIT zp
      Op25: DoAnd(cpu, Read(cpu, AddressZeroPage(cpu))); NEXT;                        // AND zp
      Op26: Modify<DoRol>(cpu, AddressZeroPage(cpu)); NEXT;                           // ROL zp
      Op27: NMOS(Modify<DoRla>(cpu, AddressZeroPage(cpu))); NEXT;                     // RLA zp
      Op28: Plp(cpu); NEXT;                                                           // PLP
      Op29: DoAnd(cpu, FetchByte(cpu)); NEXT;                                         // AND #
      Op2A: Idle(cpu); cpu.A = DoRol(cpu, cpu.A); NEXT;                               // ROL A
      Op2B: NMOS(DoAnc(cpu, FetchByte(cpu))); NEXT;                                   // ANC #
      Op2C: DoBit(cpu, Read(cpu, AddressAbsolute(cpu))); NEXT;                        // BIT abs
      Op2D: DoAnd(cpu, Read(cpu, AddressAbsolute(cpu))); NEXT;                        // AND abs
      Op2E: Modify<DoRol>(cpu, AddressAbsolute(cpu)); NEXT;                           // ROL abs
      Op2F: NMOS(Modify<DoRla>(cpu, AddressAbsolute(cpu))); NEXT;                     // RLA abs

      Op30: Branch(cpu, cpu.P & FlagN); NEXT_AFTER_JUMP;                              // BMI
      Op31: DoAnd(cpu, Read(cpu, AddressIndirectY(cpu))); NEXT;                       // AND (zp),Y
      Op33: NMOS(Modify<DoRla>(cpu, AddressIndirectYForWrite(cpu))); NEXT;            // RLA (zp),Y
      Op34: NMOS(Read(cpu, AddressZeroPageX(cpu))); NEXT;                             // NOP zp,X
      Op35: DoAnd(cpu, Read(cpu, AddressZeroPageX(cpu))); NEXT;                       // AND zp,X
      Op36: Modify<DoRol>(cpu, AddressZeroPageX(cpu)); NEXT;                          // ROL zp,X
      Op37: NMOS(Modify<DoRla>(cpu, AddressZeroPageX(cpu))); NEXT;                    // RLA zp,X
      Op38: Idle(cpu); cpu.P |= FlagC; NEXT;                                          // SEC
      Op39: DoAnd(cpu, Read(cpu, AddressAbsoluteY(cpu))); NEXT;                       // AND abs,Y
      Op3A: NMOS(Idle(cpu)); NEXT;                                                    // NOP
      Op3B: NMOS(Modify<DoRla>(cpu, AddressAbsoluteYForWrite(cpu))); NEXT;            // RLA abs,Y
      Op3C: NMOS(Read(cpu, AddressAbsoluteX(cpu))); NEXT;                             // NOP abs,X
      Op3D: DoAnd(cpu, Read(cpu, AddressAbsoluteX(cpu))); NEXT;                       // AND abs,X
      Op3E: Modify<DoRol>(cpu, AddressAbsoluteXForWrite(cpu)); NEXT;                  // ROL abs,X
      Op3F: NMOS(Modify<DoRla>(cpu, AddressAbsoluteXForWrite(cpu))); NEXT;            // RLA abs,X

      Op40: Rti(cpu); NEXT_AFTER_JUMP;                                                // RTI
      Op41: DoEor(cpu, Read(cpu, AddressIndirectX(cpu))); NEXT;                       // EOR (zp,X)
      Op43: NMOS(Modify<DoSre>(cpu, AddressIndirectX(cpu))); NEXT;                    // SRE (zp,X)
      Op44: NMOS(Read(cpu, AddressZeroPage(cpu))); NEXT;                              // NOP zp
      Op45: DoEor(cpu, Read(cpu, AddressZeroPage(cpu))); NEXT;                        // EOR zp
      Op46: Modify<DoLsr>(cpu, AddressZeroPage(cpu)); NEXT;                           // LSR zp
      Op47: NMOS(Modify<DoSre>(cpu, AddressZeroPage(cpu))); NEXT;                     // SRE zp
      Op48: Pha(cpu); NEXT;                                                           // PHA
      Op49: DoEor(cpu, FetchByte(cpu)); NEXT;                                         // EOR #
      Op4A: Idle(cpu); cpu.A = DoLsr(cpu, cpu.A); NEXT;                               // LSR A
      Op4B: NMOS(cpu.A = DoLsr(cpu, cpu.A & FetchByte(cpu))); NEXT;                   // ALR #
      Op4C: cpu.PC = FetchWord(cpu); NEXT_AFTER_JUMP;                                 // JMP abs
      Op4D: DoEor(cpu, Read(cpu, AddressAbsolute(cpu))); NEXT;                        // EOR abs
      Op4E: Modify<DoLsr>(cpu, AddressAbsolute(cpu)); NEXT;                           // LSR abs
      Op4F: NMOS(Modify<DoSre>(cpu, AddressAbsolute(cpu))); NEXT;                     // SRE abs

      Op50: Branch(cpu, !(cpu.P & FlagV)); NEXT_AFTER_JUMP;                           // BVC
      Op51: DoEor(cpu, Read(cpu, AddressIndirectY(cpu))); NEXT;                       // EOR (zp),Y
      Op53: NMOS(Modify<DoSre>(cpu, AddressIndirectYForWrite(cpu))); NEXT;            // SRE (zp),Y
      Op54: NMOS(Read(cpu, AddressZeroPageX(cpu))); NEXT;                             // NOP zp,X
      Op55: DoEor(cpu, Read(cpu, AddressZeroPageX(cpu))); NEXT;                       // EOR zp,X
      Op56: Modify<DoLsr>(cpu, AddressZeroPageX(cpu)); NEXT;                          // LSR zp,X
      Op57: NMOS(Modify<DoSre>(cpu, AddressZeroPageX(cpu))); NEXT;                    // SRE zp,X
      Op58: Idle(cpu); cpu.P &= ~FlagI; NEXT;                                         // CLI
      Op59: DoEor(cpu, Read(cpu, AddressAbsoluteY(cpu))); NEXT;                       // EOR abs,Y
      Op5A: NMOS(Idle(cpu)); NEXT;                                                    // NOP
      Op5B: NMOS(Modify<DoSre>(cpu, AddressAbsoluteYForWrite(cpu))); NEXT;            // SRE abs,Y
      Op5C: NMOS(Read(cpu, AddressAbsoluteX(cpu))); NEXT;                             // NOP abs,X
      Op5D: DoEor(cpu, Read(cpu, AddressAbsoluteX(cpu))); NEXT;                       // EOR abs,X
      Op5E: Modify<DoLsr>(cpu, AddressAbsoluteXForWrite(cpu)); NEXT;                  // LSR abs,X
      Op5F: NMOS(Modify<DoSre>(cpu, AddressAbsoluteXForWrite(cpu))); NEXT;            // SRE abs,X

      Op60: Rts(cpu); NEXT_AFTER_JUMP;                                                // RTS
      Op61: Adc(cpu, Read(cpu, AddressIndirectX(cpu))); NEXT;                         // ADC (zp,X)
      Op63: NMOS(Modify<DoRra>(cpu, AddressIndirectX(cpu))); NEXT;                    // RRA (zp,X)
      Op64: NMOS(Read(cpu, AddressZeroPage(cpu))); NEXT;                              // NOP zp
      Op65: Adc(cpu, Read(cpu, AddressZeroPage(cpu))); NEXT;                          // ADC zp
      Op66: Modify<DoRor>(cpu, AddressZeroPage(cpu)); NEXT;                           // ROR zp
      Op67: NMOS(Modify<DoRra>(cpu, AddressZeroPage(cpu))); NEXT;                     // RRA zp
      Op68: DoLoad(cpu, cpu.A, Pla(cpu)); NEXT;                                       // PLA
      Op69: Adc(cpu, FetchByte(cpu)); NEXT;                                           // ADC #
      Op6A: Idle(cpu); cpu.A = DoRor(cpu, cpu.A); NEXT;                               // ROR A
      Op6B: NMOS(DoArr(cpu, FetchByte(cpu))); NEXT;                                   // ARR #
      Op6C: JmpIndirect(cpu); NEXT_AFTER_JUMP;                                        // JMP (abs)
      Op6D: Adc(cpu, Read(cpu, AddressAbsolute(cpu))); NEXT;                          // ADC abs
      Op6E: Modify<DoRor>(cpu, AddressAbsolute(cpu)); NEXT;                           // ROR abs
      Op6F: NMOS(Modify<DoRra>(cpu, AddressAbsolute(cpu))); NEXT;                     // RRA abs

      Op70: Branch(cpu, cpu.P & FlagV); NEXT_AFTER_JUMP;                              // BVS
      Op71: Adc(cpu, Read(cpu, AddressIndirectY(cpu))); NEXT;                         // ADC (zp),Y
      Op73: NMOS(Modify<DoRra>(cpu, AddressIndirectYForWrite(cpu))); NEXT;            // RRA (zp),Y
      Op74: NMOS(Read(cpu, AddressZeroPageX(cpu))); NEXT;                             // NOP zp,X
      Op75: Adc(cpu, Read(cpu, AddressZeroPageX(cpu))); NEXT;                         // ADC zp,X
      Op76: Modify<DoRor>(cpu, AddressZeroPageX(cpu)); NEXT;                          // ROR zp,X
      Op77: NMOS(Modify<DoRra>(cpu, AddressZeroPageX(cpu))); NEXT;                    // RRA zp,X
      Op78: Idle(cpu); cpu.P |= FlagI; NEXT;                                          // SEI
      Op79: Adc(cpu, Read(cpu, AddressAbsoluteY(cpu))); NEXT;                         // ADC abs,Y
      Op7A: NMOS(Idle(cpu)); NEXT;                                                    // NOP
      Op7B: NMOS(Modify<DoRra>(cpu, AddressAbsoluteYForWrite(cpu))); NEXT;            // RRA abs,Y
      Op7C: NMOS(Read(cpu, AddressAbsoluteX(cpu))); NEXT;                             // NOP abs,X
      Op7D: Adc(cpu, Read(cpu, AddressAbsoluteX(cpu))); NEXT;                         // ADC abs,X
      Op7E: Modify<DoRor>(cpu, AddressAbsoluteXForWrite(cpu)); NEXT;                  // ROR abs,X
      Op7F: NMOS(Modify<DoRra>(cpu, AddressAbsoluteXForWrite(cpu))); NEXT;            // RRA abs,X

      Op80: NMOS(FetchByte(cpu)); NEXT;                                               // NOP #
      Op81: Write(cpu, AddressIndirectX(cpu), cpu.A); NEXT;                           // STA (zp,X)
      Op82: NMOS(FetchByte(cpu)); NEXT;                                               // NOP #
      Op83: NMOS(Write(cpu, AddressIndirectX(cpu), cpu.A & cpu.X)); NEXT;             // SAX (zp,X)
      Op84: Write(cpu, AddressZeroPage(cpu), cpu.Y); NEXT;                            // STY zp
      Op85: Write(cpu, AddressZeroPage(cpu), cpu.A); NEXT;                            // STA zp
      Op86: Write(cpu, AddressZeroPage(cpu), cpu.X); NEXT;                            // STX zp
      Op87: NMOS(Write(cpu, AddressZeroPage(cpu), cpu.A & cpu.X)); NEXT;              // SAX zp
      Op88: Idle(cpu); DoLoad(cpu, cpu.Y, cpu.Y - 1); NEXT;                           // DEY
      Op89: NMOS(FetchByte(cpu)); NEXT;                                               // NOP #
      Op8A: Idle(cpu); DoLoad(cpu, cpu.A, cpu.X); NEXT;                               // TXA
      Op8B: NMOS(DoLoad(cpu, cpu.A, (cpu.A | 0xEE) & cpu.X & FetchByte(cpu))); NEXT;  // ANE #
      Op8C: Write(cpu, AddressAbsolute(cpu), cpu.Y); NEXT;                            // STY abs
      Op8D: Write(cpu, AddressAbsolute(cpu), cpu.A); NEXT;                            // STA abs
      Op8E: Write(cpu, AddressAbsolute(cpu), cpu.X); NEXT;                            // STX abs
      Op8F: NMOS(Write(cpu, AddressAbsolute(cpu), cpu.A & cpu.X)); NEXT;              // SAX abs

      Op90: Branch(cpu, !(cpu.P & FlagC)); NEXT_AFTER_JUMP;                           // BCC
      Op91: Write(cpu, AddressIndirectYForWrite(cpu), cpu.A); NEXT;                   // STA (zp),Y
      Op93: NMOS(StoreAndHigh(cpu, ReadZeroPagePointer(cpu, FetchByte(cpu)), cpu.Y, cpu.A & cpu.X)); NEXT; // SHA (zp),Y
      Op94: Write(cpu, AddressZeroPageX(cpu), cpu.Y); NEXT;                           // STY zp,X
      Op95: Write(cpu, AddressZeroPageX(cpu), cpu.A); NEXT;                           // STA zp,X
      Op96: Write(cpu, AddressZeroPageY(cpu), cpu.X); NEXT;                           // STX zp,Y
      Op97: NMOS(Write(cpu, AddressZeroPageY(cpu), cpu.A & cpu.X)); NEXT;             // SAX zp,Y
      Op98: Idle(cpu); DoLoad(cpu, cpu.A, cpu.Y); NEXT;                               // TYA
      Op99: Write(cpu, AddressAbsoluteYForWrite(cpu), cpu.A); NEXT;                   // STA abs,Y
      Op9A: Idle(cpu); cpu.S = cpu.X; NEXT;                                           // TXS (no flags)
      Op9B: NMOS(cpu.S = cpu.A & cpu.X; StoreAndHigh(cpu, FetchWord(cpu), cpu.Y, cpu.S)); NEXT; // TAS abs,Y
      Op9C: NMOS(StoreAndHigh(cpu, FetchWord(cpu), cpu.X, cpu.Y)); NEXT;              // SHY abs,X
      Op9D: Write(cpu, AddressAbsoluteXForWrite(cpu), cpu.A); NEXT;                   // STA abs,X
      Op9E: NMOS(StoreAndHigh(cpu, FetchWord(cpu), cpu.Y, cpu.X)); NEXT;              // SHX abs,Y
      Op9F: NMOS(StoreAndHigh(cpu, FetchWord(cpu), cpu.Y, cpu.A & cpu.X)); NEXT;      // SHA abs,Y

      OpA0: DoLoad(cpu, cpu.Y, FetchByte(cpu)); NEXT;                                 // LDY #
      OpA1: DoLoad(cpu, cpu.A, Read(cpu, AddressIndirectX(cpu))); NEXT;               // LDA (zp,X)
      OpA2: DoLoad(cpu, cpu.X, FetchByte(cpu)); NEXT;                                 // LDX #
      OpA3: NMOS(DoLax(cpu, Read(cpu, AddressIndirectX(cpu)))); NEXT;                 // LAX (zp,X)
      OpA4: DoLoad(cpu, cpu.Y, Read(cpu, AddressZeroPage(cpu))); NEXT;                // LDY zp
      OpA5: DoLoad(cpu, cpu.A, Read(cpu, AddressZeroPage(cpu))); NEXT;                // LDA zp
      OpA6: DoLoad(cpu, cpu.X, Read(cpu, AddressZeroPage(cpu))); NEXT;                // LDX zp
      OpA7: NMOS(DoLax(cpu, Read(cpu, AddressZeroPage(cpu)))); NEXT;                  // LAX zp
      OpA8: Idle(cpu); DoLoad(cpu, cpu.Y, cpu.A); NEXT;                               // TAY
      OpA9: DoLoad(cpu, cpu.A, FetchByte(cpu)); NEXT;                                 // LDA #
      OpAA: Idle(cpu); DoLoad(cpu, cpu.X, cpu.A); NEXT;                               // TAX
      OpAB: NMOS(DoLax(cpu, (cpu.A | 0xEE) & FetchByte(cpu))); NEXT;                  // LXA #
      OpAC: DoLoad(cpu, cpu.Y, Read(cpu, AddressAbsolute(cpu))); NEXT;                // LDY abs
      OpAD: DoLoad(cpu, cpu.A, Read(cpu, AddressAbsolute(cpu))); NEXT;                // LDA abs
      OpAE: DoLoad(cpu, cpu.X, Read(cpu, AddressAbsolute(cpu))); NEXT;                // LDX abs
      OpAF: NMOS(DoLax(cpu, Read(cpu, AddressAbsolute(cpu)))); NEXT;                  // LAX abs

      OpB0: Branch(cpu, cpu.P & FlagC); NEXT_AFTER_JUMP;                              // BCS
      OpB1: DoLoad(cpu, cpu.A, Read(cpu, AddressIndirectY(cpu))); NEXT;               // LDA (zp),Y
      OpB3: NMOS(DoLax(cpu, Read(cpu, AddressIndirectY(cpu)))); NEXT;                 // LAX (zp),Y
      OpB4: DoLoad(cpu, cpu.Y, Read(cpu, AddressZeroPageX(cpu))); NEXT;               // LDY zp,X
      OpB5: DoLoad(cpu, cpu.A, Read(cpu, AddressZeroPageX(cpu))); NEXT;               // LDA zp,X
      OpB6: DoLoad(cpu, cpu.X, Read(cpu, AddressZeroPageY(cpu))); NEXT;               // LDX zp,Y
      OpB7: NMOS(DoLax(cpu, Read(cpu, AddressZeroPageY(cpu)))); NEXT;                 // LAX zp,Y
      OpB8: Idle(cpu); cpu.P &= ~FlagV; NEXT;                                         // CLV
      OpB9: DoLoad(cpu, cpu.A, Read(cpu, AddressAbsoluteY(cpu))); NEXT;               // LDA abs,Y
      OpBA: Idle(cpu); DoLoad(cpu, cpu.X, cpu.S); NEXT;                               // TSX
      OpBB: NMOS(cpu.S &= Read(cpu, AddressAbsoluteY(cpu)); DoLax(cpu, cpu.S)); NEXT; // LAS abs,Y
      OpBC: DoLoad(cpu, cpu.Y, Read(cpu, AddressAbsoluteX(cpu))); NEXT;               // LDY abs,X
      OpBD: DoLoad(cpu, cpu.A, Read(cpu, AddressAbsoluteX(cpu))); NEXT;               // LDA abs,X
      OpBE: DoLoad(cpu, cpu.X, Read(cpu, AddressAbsoluteY(cpu))); NEXT;               // LDX abs,Y
      OpBF: NMOS(DoLax(cpu, Read(cpu, AddressAbsoluteY(cpu)))); NEXT;                 // LAX abs,Y

      OpC0: DoCompare(cpu, cpu.Y, FetchByte(cpu)); NEXT;                              // CPY #
      OpC1: DoCompare(cpu, cpu.A, Read(cpu, AddressIndirectX(cpu))); NEXT;            // CMP (zp,X)
      OpC2: NMOS(FetchByte(cpu)); NEXT;                                               // NOP #
      OpC3: NMOS(Modify<DoDcp>(cpu, AddressIndirectX(cpu))); NEXT;                    // DCP (zp,X)
      OpC4: DoCompare(cpu, cpu.Y, Read(cpu, AddressZeroPage(cpu))); NEXT;             // CPY zp
      OpC5: DoCompare(cpu, cpu.A, Read(cpu, AddressZeroPage(cpu))); NEXT;             // CMP zp
      OpC6: Modify<DoDec>(cpu, AddressZeroPage(cpu)); NEXT;                           // DEC zp
      OpC7: NMOS(Modify<DoDcp>(cpu, AddressZeroPage(cpu))); NEXT;                     // DCP zp
      OpC8: Idle(cpu); DoLoad(cpu, cpu.Y, cpu.Y + 1); NEXT;                           // INY
      OpC9: DoCompare(cpu, cpu.A, FetchByte(cpu)); NEXT;                              // CMP #
      OpCA: Idle(cpu); DoLoad(cpu, cpu.X, cpu.X - 1); NEXT;                           // DEX
      OpCB: NMOS(DoSbx(cpu, FetchByte(cpu))); NEXT;                                   // SBX #
      OpCC: DoCompare(cpu, cpu.Y, Read(cpu, AddressAbsolute(cpu))); NEXT;             // CPY abs
      OpCD: DoCompare(cpu, cpu.A, Read(cpu, AddressAbsolute(cpu))); NEXT;             // CMP abs
      OpCE: Modify<DoDec>(cpu, AddressAbsolute(cpu)); NEXT;                           // DEC abs
      OpCF: NMOS(Modify<DoDcp>(cpu, AddressAbsolute(cpu))); NEXT;                     // DCP abs

      OpD0: Branch(cpu, !(cpu.P & FlagZ)); NEXT_AFTER_JUMP;                           // BNE
      OpD1: DoCompare(cpu, cpu.A, Read(cpu, AddressIndirectY(cpu))); NEXT;            // CMP (zp),Y
      OpD3: NMOS(Modify<DoDcp>(cpu, AddressIndirectYForWrite(cpu))); NEXT;            // DCP (zp),Y
      OpD4: NMOS(Read(cpu, AddressZeroPageX(cpu))); NEXT;                             // NOP zp,X
      OpD5: DoCompare(cpu, cpu.A, Read(cpu, AddressZeroPageX(cpu))); NEXT;            // CMP zp,X
      OpD6: Modify<DoDec>(cpu, AddressZeroPageX(cpu)); NEXT;                          // DEC zp,X
      OpD7: NMOS(Modify<DoDcp>(cpu, AddressZeroPageX(cpu))); NEXT;                    // DCP zp,X
      OpD8: Idle(cpu); cpu.P &= ~FlagD; NEXT;                                         // CLD
      OpD9: DoCompare(cpu, cpu.A, Read(cpu, AddressAbsoluteY(cpu))); NEXT;            // CMP abs,Y
      OpDA: NMOS(Idle(cpu)); NEXT;                                                    // NOP
      OpDB: NMOS(Modify<DoDcp>(cpu, AddressAbsoluteYForWrite(cpu))); NEXT;            // DCP abs,Y
      OpDC: NMOS(Read(cpu, AddressAbsoluteX(cpu))); NEXT;                             // NOP abs,X
      OpDD: DoCompare(cpu, cpu.A, Read(cpu, AddressAbsoluteX(cpu))); NEXT;            // CMP abs,X
      OpDE: Modify<DoDec>(cpu, AddressAbsoluteXForWrite(cpu)); NEXT;                  // DEC abs,X
      OpDF: NMOS(Modify<DoDcp>(cpu, AddressAbsoluteXForWrite(cpu))); NEXT;            // DCP abs,X

      OpE0: DoCompare(cpu, cpu.X, FetchByte(cpu)); NEXT;                              // CPX #
      OpE1: Sbc(cpu, Read(cpu, AddressIndirectX(cpu))); NEXT;                         // SBC (zp,X)
      OpE2: NMOS(FetchByte(cpu)); NEXT;                                               // NOP #
      OpE3: NMOS(Modify<DoIsc>(cpu, AddressIndirectX(cpu))); NEXT;                    // ISC (zp,X)
      OpE4: DoCompare(cpu, cpu.X, Read(cpu, AddressZeroPage(cpu))); NEXT;             // CPX zp
      OpE5: Sbc(cpu, Read(cpu, AddressZeroPage(cpu))); NEXT;                          // SBC zp
      OpE6: Modify<DoInc>(cpu, AddressZeroPage(cpu)); NEXT;                           // INC zp
      OpE7: NMOS(Modify<DoIsc>(cpu, AddressZeroPage(cpu))); NEXT;                     // ISC zp
      OpE8: Idle(cpu); DoLoad(cpu, cpu.X, cpu.X + 1); NEXT;                           // INX
      OpE9: Sbc(cpu, FetchByte(cpu)); NEXT;                                           // SBC #
      OpEA: Idle(cpu); NEXT;                                                          // NOP
      OpEB: NMOS(Sbc(cpu, FetchByte(cpu))); NEXT;                                     // SBC #, as $E9
      OpEC: DoCompare(cpu, cpu.X, Read(cpu, AddressAbsolute(cpu))); NEXT;             // CPX abs
      OpED: Sbc(cpu, Read(cpu, AddressAbsolute(cpu))); NEXT;                          // SBC abs
      OpEE: Modify<DoInc>(cpu, AddressAbsolute(cpu)); NEXT;                           // INC abs
      OpEF: NMOS(Modify<DoIsc>(cpu, AddressAbsolute(cpu))); NEXT;                     // ISC abs

      OpF0: Branch(cpu, cpu.P & FlagZ); NEXT_AFTER_JUMP;                              // BEQ
      OpF1: Sbc(cpu, Read(cpu, AddressIndirectY(cpu))); NEXT;                         // SBC (zp),Y
      OpF3: NMOS(Modify<DoIsc>(cpu, AddressIndirectYForWrite(cpu))); NEXT;            // ISC (zp),Y
      OpF4: NMOS(Read(cpu, AddressZeroPageX(cpu))); NEXT;                             // NOP zp,X
      OpF5: Sbc(cpu, Read(cpu, AddressZeroPageX(cpu))); NEXT;                         // SBC zp,X
      OpF6: Modify<DoInc>(cpu, AddressZeroPageX(cpu)); NEXT;                          // INC zp,X
      OpF7: NMOS(Modify<DoIsc>(cpu, AddressZeroPageX(cpu))); NEXT;                    // ISC zp,X
      OpF8: Idle(cpu); cpu.P |= FlagD; NEXT;                                          // SED
      OpF9: Sbc(cpu, Read(cpu, AddressAbsoluteY(cpu))); NEXT;                         // SBC abs,Y
      OpFA: NMOS(Idle(cpu)); NEXT;                                                    // NOP
      OpFB: NMOS(Modify<DoIsc>(cpu, AddressAbsoluteYForWrite(cpu))); NEXT;            // ISC abs,Y
      OpFC: NMOS(Read(cpu, AddressAbsoluteX(cpu))); NEXT;                             // NOP abs,X
      OpFD: Sbc(cpu, Read(cpu, AddressAbsoluteX(cpu))); NEXT;                         // SBC abs,X
      OpFE: Modify<DoInc>(cpu, AddressAbsoluteXForWrite(cpu)); NEXT;                  // INC abs,X
      OpFF: NMOS(Modify<DoIsc>(cpu, AddressAbsoluteXForWrite(cpu))); NEXT;            // ISC abs,X

      // The design's 105 undocumented opcodes, the chip's 12 that halt it.
      // The opcode is read again from where it was fetched, so that it need
      // not be kept through every instruction for this one end.
      Bad: OnBadOpcode(Read(cpu, opcodeAt), opcodeAt);

      // An instruction that the bus runs on its own, on the shared record: the
      // copy goes back there for it and comes back from it.
      Alone:
      if constexpr (FetchesItsOwnWay) {
        shared = cpu;
        Bus::RunAlone(shared);
        cpu = shared;
        NEXT_AFTER_JUMP;
      }
      goto Bad;

#undef NMOS
#undef NEXT
#undef NEXT_AFTER_JUMP
#undef DISPATCH

  Finished:
    shared = cpu;
    until = check;
  }

  // One instruction.
  static void Step(State& cpu) {
    auto once = [](State&, uint16_t) { return true; };
    Run(cpu, once);
  }
};

template <class Bus, CpuMode Mode = CpuMode::Design>
[[gnu::always_inline]] static inline void ResetOn(typename Bus::State& cpu) {
  Core<Bus, Mode>::Reset(cpu);
}

template <class Bus, CpuMode Mode = CpuMode::Design>
static inline void StepOn(typename Bus::State& cpu) {
  Core<Bus, Mode>::Step(cpu);
}

template <class Bus, CpuMode Mode = CpuMode::Design, class Until>
static inline void RunOn(typename Bus::State& cpu, Until& until) {
  Core<Bus, Mode>::Run(cpu, until);
}
