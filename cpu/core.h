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
// Both modes have the same 151 documented opcodes and end the run at the
// others.
//
// StepOn executes exactly one instruction on the state it is given: opcode
// fetch, the charge of its base cost to CycleCount before any other access,
// then the instruction's own accesses in the 6502's order. A crossed page is
// charged as soon as the instruction knows of it, still before the access it
// delays, so every access sees the instruction's whole cost on the counter:
// the time of an access is the end of its instruction. It never allocates,
// locks or prints; an opcode without an implementation ends the run through
// OnBadOpcode (fatal.h).
//
// The small procedures are always inlined: the switch is one large function,
// and past the compiler's growth limits it would otherwise call them, which
// costs more than the instruction itself.
#pragma once
#include <cstdint>

#include "cpu.h"

enum class CpuMode { Design, Nmos };

[[gnu::always_inline]] static inline void ChargeCycles(M6502& cpu, int64_t cycles) {
  cpu.CycleCount = cpu.CycleCount - cycles;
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

[[gnu::always_inline]] static inline void DoAdcBinary(M6502& cpu, uint8_t m) {
  const unsigned a = cpu.A;
  const unsigned r = a + m + (cpu.P & FlagC);
  // Overflow: both operands share a sign that the result does not.
  const uint8_t overflow = (~(a ^ m) & (a ^ r) & 0x80) ? FlagV : 0;
  const uint8_t carry = r > 0xFF ? FlagC : 0;
  cpu.A = uint8_t(r);
  cpu.P = (cpu.P & ~(FlagN | FlagV | FlagZ | FlagC)) | ZnFlagTable[cpu.A] | overflow | carry;
}

[[gnu::always_inline]] static inline void DoSbcBinary(M6502& cpu, uint8_t m) {
  const int a = cpu.A;
  const int r = a - m - (1 - (cpu.P & FlagC));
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

// --- The instructions on a bus, in a mode ---------------------------------------

template <class Bus, CpuMode Mode>
struct Core {
  using State = typename Bus::State;
  static constexpr bool Nmos = Mode == CpuMode::Nmos;

  [[gnu::always_inline]] static uint8_t Read(State& cpu, uint16_t address) { return Bus::Read(cpu, address); }
  [[gnu::always_inline]] static void Write(State& cpu, uint16_t address, uint8_t value) {
    Bus::Write(cpu, address, value);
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

  [[gnu::always_inline]] static uint8_t FetchByte(State& cpu) { return Read(cpu, cpu.PC++); }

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
      } else if (unfixed != address) {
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

  // --- Arithmetic by mode ------------------------------------------------------

  [[gnu::always_inline]] static void Adc(State& cpu, uint8_t m) {
    if (!(cpu.P & FlagD)) {
      DoAdcBinary(cpu, m);
    } else if constexpr (Nmos) {
      DoAdcDecimalNmos(cpu, m);
    } else {
      DoAdcDecimal(cpu, m);
    }
  }

  [[gnu::always_inline]] static void Sbc(State& cpu, uint8_t m) {
    if (!(cpu.P & FlagD)) {
      DoSbcBinary(cpu, m);
    } else if constexpr (Nmos) {
      DoSbcDecimalNmos(cpu, m);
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
      ChargeCycles(cpu, crossed ? 2 : 1);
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

  [[gnu::always_inline]] static void Step(State& cpu) {
    const uint16_t opcodeAt = cpu.PC;
    const uint8_t opcode = Read(cpu, opcodeAt);
    // Charged before the instruction's first access, so that a store to WSYNC
    // already sees its whole cost.
    ChargeCycles(cpu, Nmos ? NmosCycleTable[opcode] : CycleTable[opcode]);
    cpu.PC = opcodeAt + 1;

    switch (opcode) {
      case 0x00: Brk(cpu); break;                                                     // BRK
      case 0x01: DoOra(cpu, Read(cpu, AddressIndirectX(cpu))); break;                 // ORA (zp,X)
      case 0x05: DoOra(cpu, Read(cpu, AddressZeroPage(cpu))); break;                  // ORA zp
      case 0x06: Modify<DoAsl>(cpu, AddressZeroPage(cpu)); break;                     // ASL zp
      case 0x08: Php(cpu); break;                                                     // PHP
      case 0x09: DoOra(cpu, FetchByte(cpu)); break;                                   // ORA #
      case 0x0A: Idle(cpu); cpu.A = DoAsl(cpu, cpu.A); break;                         // ASL A
      case 0x0D: DoOra(cpu, Read(cpu, AddressAbsolute(cpu))); break;                  // ORA abs
      case 0x0E: Modify<DoAsl>(cpu, AddressAbsolute(cpu)); break;                     // ASL abs

      case 0x10: Branch(cpu, !(cpu.P & FlagN)); break;                                // BPL
      case 0x11: DoOra(cpu, Read(cpu, AddressIndirectY(cpu))); break;                 // ORA (zp),Y
      case 0x15: DoOra(cpu, Read(cpu, AddressZeroPageX(cpu))); break;                 // ORA zp,X
      case 0x16: Modify<DoAsl>(cpu, AddressZeroPageX(cpu)); break;                    // ASL zp,X
      case 0x18: Idle(cpu); cpu.P &= ~FlagC; break;                                   // CLC
      case 0x19: DoOra(cpu, Read(cpu, AddressAbsoluteY(cpu))); break;                 // ORA abs,Y
      case 0x1D: DoOra(cpu, Read(cpu, AddressAbsoluteX(cpu))); break;                 // ORA abs,X
      case 0x1E: Modify<DoAsl>(cpu, AddressAbsoluteXForWrite(cpu)); break;            // ASL abs,X

      case 0x20: Jsr(cpu); break;                                                     // JSR abs
      case 0x21: DoAnd(cpu, Read(cpu, AddressIndirectX(cpu))); break;                 // AND (zp,X)
      case 0x24: DoBit(cpu, Read(cpu, AddressZeroPage(cpu))); break;                  // BIT zp
      case 0x25: DoAnd(cpu, Read(cpu, AddressZeroPage(cpu))); break;                  // AND zp
      case 0x26: Modify<DoRol>(cpu, AddressZeroPage(cpu)); break;                     // ROL zp
      case 0x28: Plp(cpu); break;                                                     // PLP
      case 0x29: DoAnd(cpu, FetchByte(cpu)); break;                                   // AND #
      case 0x2A: Idle(cpu); cpu.A = DoRol(cpu, cpu.A); break;                         // ROL A
      case 0x2C: DoBit(cpu, Read(cpu, AddressAbsolute(cpu))); break;                  // BIT abs
      case 0x2D: DoAnd(cpu, Read(cpu, AddressAbsolute(cpu))); break;                  // AND abs
      case 0x2E: Modify<DoRol>(cpu, AddressAbsolute(cpu)); break;                     // ROL abs

      case 0x30: Branch(cpu, cpu.P & FlagN); break;                                   // BMI
      case 0x31: DoAnd(cpu, Read(cpu, AddressIndirectY(cpu))); break;                 // AND (zp),Y
      case 0x35: DoAnd(cpu, Read(cpu, AddressZeroPageX(cpu))); break;                 // AND zp,X
      case 0x36: Modify<DoRol>(cpu, AddressZeroPageX(cpu)); break;                    // ROL zp,X
      case 0x38: Idle(cpu); cpu.P |= FlagC; break;                                    // SEC
      case 0x39: DoAnd(cpu, Read(cpu, AddressAbsoluteY(cpu))); break;                 // AND abs,Y
      case 0x3D: DoAnd(cpu, Read(cpu, AddressAbsoluteX(cpu))); break;                 // AND abs,X
      case 0x3E: Modify<DoRol>(cpu, AddressAbsoluteXForWrite(cpu)); break;            // ROL abs,X

      case 0x40: Rti(cpu); break;                                                     // RTI
      case 0x41: DoEor(cpu, Read(cpu, AddressIndirectX(cpu))); break;                 // EOR (zp,X)
      case 0x45: DoEor(cpu, Read(cpu, AddressZeroPage(cpu))); break;                  // EOR zp
      case 0x46: Modify<DoLsr>(cpu, AddressZeroPage(cpu)); break;                     // LSR zp
      case 0x48: Pha(cpu); break;                                                     // PHA
      case 0x49: DoEor(cpu, FetchByte(cpu)); break;                                   // EOR #
      case 0x4A: Idle(cpu); cpu.A = DoLsr(cpu, cpu.A); break;                         // LSR A
      case 0x4C: cpu.PC = FetchWord(cpu); break;                                      // JMP abs
      case 0x4D: DoEor(cpu, Read(cpu, AddressAbsolute(cpu))); break;                  // EOR abs
      case 0x4E: Modify<DoLsr>(cpu, AddressAbsolute(cpu)); break;                     // LSR abs

      case 0x50: Branch(cpu, !(cpu.P & FlagV)); break;                                // BVC
      case 0x51: DoEor(cpu, Read(cpu, AddressIndirectY(cpu))); break;                 // EOR (zp),Y
      case 0x55: DoEor(cpu, Read(cpu, AddressZeroPageX(cpu))); break;                 // EOR zp,X
      case 0x56: Modify<DoLsr>(cpu, AddressZeroPageX(cpu)); break;                    // LSR zp,X
      case 0x58: Idle(cpu); cpu.P &= ~FlagI; break;                                   // CLI
      case 0x59: DoEor(cpu, Read(cpu, AddressAbsoluteY(cpu))); break;                 // EOR abs,Y
      case 0x5D: DoEor(cpu, Read(cpu, AddressAbsoluteX(cpu))); break;                 // EOR abs,X
      case 0x5E: Modify<DoLsr>(cpu, AddressAbsoluteXForWrite(cpu)); break;            // LSR abs,X

      case 0x60: Rts(cpu); break;                                                     // RTS
      case 0x61: Adc(cpu, Read(cpu, AddressIndirectX(cpu))); break;                   // ADC (zp,X)
      case 0x65: Adc(cpu, Read(cpu, AddressZeroPage(cpu))); break;                    // ADC zp
      case 0x66: Modify<DoRor>(cpu, AddressZeroPage(cpu)); break;                     // ROR zp
      case 0x68: DoLoad(cpu, cpu.A, Pla(cpu)); break;                                 // PLA
      case 0x69: Adc(cpu, FetchByte(cpu)); break;                                     // ADC #
      case 0x6A: Idle(cpu); cpu.A = DoRor(cpu, cpu.A); break;                         // ROR A
      case 0x6C: JmpIndirect(cpu); break;                                             // JMP (abs)
      case 0x6D: Adc(cpu, Read(cpu, AddressAbsolute(cpu))); break;                    // ADC abs
      case 0x6E: Modify<DoRor>(cpu, AddressAbsolute(cpu)); break;                     // ROR abs

      case 0x70: Branch(cpu, cpu.P & FlagV); break;                                   // BVS
      case 0x71: Adc(cpu, Read(cpu, AddressIndirectY(cpu))); break;                   // ADC (zp),Y
      case 0x75: Adc(cpu, Read(cpu, AddressZeroPageX(cpu))); break;                   // ADC zp,X
      case 0x76: Modify<DoRor>(cpu, AddressZeroPageX(cpu)); break;                    // ROR zp,X
      case 0x78: Idle(cpu); cpu.P |= FlagI; break;                                    // SEI
      case 0x79: Adc(cpu, Read(cpu, AddressAbsoluteY(cpu))); break;                   // ADC abs,Y
      case 0x7D: Adc(cpu, Read(cpu, AddressAbsoluteX(cpu))); break;                   // ADC abs,X
      case 0x7E: Modify<DoRor>(cpu, AddressAbsoluteXForWrite(cpu)); break;            // ROR abs,X

      case 0x81: Write(cpu, AddressIndirectX(cpu), cpu.A); break;                     // STA (zp,X)
      case 0x84: Write(cpu, AddressZeroPage(cpu), cpu.Y); break;                      // STY zp
      case 0x85: Write(cpu, AddressZeroPage(cpu), cpu.A); break;                      // STA zp
      case 0x86: Write(cpu, AddressZeroPage(cpu), cpu.X); break;                      // STX zp
      case 0x88: Idle(cpu); DoLoad(cpu, cpu.Y, cpu.Y - 1); break;                     // DEY
      case 0x8A: Idle(cpu); DoLoad(cpu, cpu.A, cpu.X); break;                         // TXA
      case 0x8C: Write(cpu, AddressAbsolute(cpu), cpu.Y); break;                      // STY abs
      case 0x8D: Write(cpu, AddressAbsolute(cpu), cpu.A); break;                      // STA abs
      case 0x8E: Write(cpu, AddressAbsolute(cpu), cpu.X); break;                      // STX abs

      case 0x90: Branch(cpu, !(cpu.P & FlagC)); break;                                // BCC
      case 0x91: Write(cpu, AddressIndirectYForWrite(cpu), cpu.A); break;             // STA (zp),Y
      case 0x94: Write(cpu, AddressZeroPageX(cpu), cpu.Y); break;                     // STY zp,X
      case 0x95: Write(cpu, AddressZeroPageX(cpu), cpu.A); break;                     // STA zp,X
      case 0x96: Write(cpu, AddressZeroPageY(cpu), cpu.X); break;                     // STX zp,Y
      case 0x98: Idle(cpu); DoLoad(cpu, cpu.A, cpu.Y); break;                         // TYA
      case 0x99: Write(cpu, AddressAbsoluteYForWrite(cpu), cpu.A); break;             // STA abs,Y
      case 0x9A: Idle(cpu); cpu.S = cpu.X; break;                                     // TXS (no flags)
      case 0x9D: Write(cpu, AddressAbsoluteXForWrite(cpu), cpu.A); break;             // STA abs,X

      case 0xA0: DoLoad(cpu, cpu.Y, FetchByte(cpu)); break;                           // LDY #
      case 0xA1: DoLoad(cpu, cpu.A, Read(cpu, AddressIndirectX(cpu))); break;         // LDA (zp,X)
      case 0xA2: DoLoad(cpu, cpu.X, FetchByte(cpu)); break;                           // LDX #
      case 0xA4: DoLoad(cpu, cpu.Y, Read(cpu, AddressZeroPage(cpu))); break;          // LDY zp
      case 0xA5: DoLoad(cpu, cpu.A, Read(cpu, AddressZeroPage(cpu))); break;          // LDA zp
      case 0xA6: DoLoad(cpu, cpu.X, Read(cpu, AddressZeroPage(cpu))); break;          // LDX zp
      case 0xA8: Idle(cpu); DoLoad(cpu, cpu.Y, cpu.A); break;                         // TAY
      case 0xA9: DoLoad(cpu, cpu.A, FetchByte(cpu)); break;                           // LDA #
      case 0xAA: Idle(cpu); DoLoad(cpu, cpu.X, cpu.A); break;                         // TAX
      case 0xAC: DoLoad(cpu, cpu.Y, Read(cpu, AddressAbsolute(cpu))); break;          // LDY abs
      case 0xAD: DoLoad(cpu, cpu.A, Read(cpu, AddressAbsolute(cpu))); break;          // LDA abs
      case 0xAE: DoLoad(cpu, cpu.X, Read(cpu, AddressAbsolute(cpu))); break;          // LDX abs

      case 0xB0: Branch(cpu, cpu.P & FlagC); break;                                   // BCS
      case 0xB1: DoLoad(cpu, cpu.A, Read(cpu, AddressIndirectY(cpu))); break;         // LDA (zp),Y
      case 0xB4: DoLoad(cpu, cpu.Y, Read(cpu, AddressZeroPageX(cpu))); break;         // LDY zp,X
      case 0xB5: DoLoad(cpu, cpu.A, Read(cpu, AddressZeroPageX(cpu))); break;         // LDA zp,X
      case 0xB6: DoLoad(cpu, cpu.X, Read(cpu, AddressZeroPageY(cpu))); break;         // LDX zp,Y
      case 0xB8: Idle(cpu); cpu.P &= ~FlagV; break;                                   // CLV
      case 0xB9: DoLoad(cpu, cpu.A, Read(cpu, AddressAbsoluteY(cpu))); break;         // LDA abs,Y
      case 0xBA: Idle(cpu); DoLoad(cpu, cpu.X, cpu.S); break;                         // TSX
      case 0xBC: DoLoad(cpu, cpu.Y, Read(cpu, AddressAbsoluteX(cpu))); break;         // LDY abs,X
      case 0xBD: DoLoad(cpu, cpu.A, Read(cpu, AddressAbsoluteX(cpu))); break;         // LDA abs,X
      case 0xBE: DoLoad(cpu, cpu.X, Read(cpu, AddressAbsoluteY(cpu))); break;         // LDX abs,Y

      case 0xC0: DoCompare(cpu, cpu.Y, FetchByte(cpu)); break;                        // CPY #
      case 0xC1: DoCompare(cpu, cpu.A, Read(cpu, AddressIndirectX(cpu))); break;      // CMP (zp,X)
      case 0xC4: DoCompare(cpu, cpu.Y, Read(cpu, AddressZeroPage(cpu))); break;       // CPY zp
      case 0xC5: DoCompare(cpu, cpu.A, Read(cpu, AddressZeroPage(cpu))); break;       // CMP zp
      case 0xC6: Modify<DoDec>(cpu, AddressZeroPage(cpu)); break;                     // DEC zp
      case 0xC8: Idle(cpu); DoLoad(cpu, cpu.Y, cpu.Y + 1); break;                     // INY
      case 0xC9: DoCompare(cpu, cpu.A, FetchByte(cpu)); break;                        // CMP #
      case 0xCA: Idle(cpu); DoLoad(cpu, cpu.X, cpu.X - 1); break;                     // DEX
      case 0xCC: DoCompare(cpu, cpu.Y, Read(cpu, AddressAbsolute(cpu))); break;       // CPY abs
      case 0xCD: DoCompare(cpu, cpu.A, Read(cpu, AddressAbsolute(cpu))); break;       // CMP abs
      case 0xCE: Modify<DoDec>(cpu, AddressAbsolute(cpu)); break;                     // DEC abs

      case 0xD0: Branch(cpu, !(cpu.P & FlagZ)); break;                                // BNE
      case 0xD1: DoCompare(cpu, cpu.A, Read(cpu, AddressIndirectY(cpu))); break;      // CMP (zp),Y
      case 0xD5: DoCompare(cpu, cpu.A, Read(cpu, AddressZeroPageX(cpu))); break;      // CMP zp,X
      case 0xD6: Modify<DoDec>(cpu, AddressZeroPageX(cpu)); break;                    // DEC zp,X
      case 0xD8: Idle(cpu); cpu.P &= ~FlagD; break;                                   // CLD
      case 0xD9: DoCompare(cpu, cpu.A, Read(cpu, AddressAbsoluteY(cpu))); break;      // CMP abs,Y
      case 0xDD: DoCompare(cpu, cpu.A, Read(cpu, AddressAbsoluteX(cpu))); break;      // CMP abs,X
      case 0xDE: Modify<DoDec>(cpu, AddressAbsoluteXForWrite(cpu)); break;            // DEC abs,X

      case 0xE0: DoCompare(cpu, cpu.X, FetchByte(cpu)); break;                        // CPX #
      case 0xE1: Sbc(cpu, Read(cpu, AddressIndirectX(cpu))); break;                   // SBC (zp,X)
      case 0xE4: DoCompare(cpu, cpu.X, Read(cpu, AddressZeroPage(cpu))); break;       // CPX zp
      case 0xE5: Sbc(cpu, Read(cpu, AddressZeroPage(cpu))); break;                    // SBC zp
      case 0xE6: Modify<DoInc>(cpu, AddressZeroPage(cpu)); break;                     // INC zp
      case 0xE8: Idle(cpu); DoLoad(cpu, cpu.X, cpu.X + 1); break;                     // INX
      case 0xE9: Sbc(cpu, FetchByte(cpu)); break;                                     // SBC #
      case 0xEA: Idle(cpu); break;                                                    // NOP
      case 0xEC: DoCompare(cpu, cpu.X, Read(cpu, AddressAbsolute(cpu))); break;       // CPX abs
      case 0xED: Sbc(cpu, Read(cpu, AddressAbsolute(cpu))); break;                    // SBC abs
      case 0xEE: Modify<DoInc>(cpu, AddressAbsolute(cpu)); break;                     // INC abs

      case 0xF0: Branch(cpu, cpu.P & FlagZ); break;                                   // BEQ
      case 0xF1: Sbc(cpu, Read(cpu, AddressIndirectY(cpu))); break;                   // SBC (zp),Y
      case 0xF5: Sbc(cpu, Read(cpu, AddressZeroPageX(cpu))); break;                   // SBC zp,X
      case 0xF6: Modify<DoInc>(cpu, AddressZeroPageX(cpu)); break;                    // INC zp,X
      case 0xF8: Idle(cpu); cpu.P |= FlagD; break;                                    // SED
      case 0xF9: Sbc(cpu, Read(cpu, AddressAbsoluteY(cpu))); break;                   // SBC abs,Y
      case 0xFD: Sbc(cpu, Read(cpu, AddressAbsoluteX(cpu))); break;                   // SBC abs,X
      case 0xFE: Modify<DoInc>(cpu, AddressAbsoluteXForWrite(cpu)); break;            // INC abs,X

      default: OnBadOpcode();  // the 105 undocumented opcodes, 0xFF included
    }
  }
};

template <class Bus, CpuMode Mode = CpuMode::Design>
[[gnu::always_inline]] static inline void ResetOn(typename Bus::State& cpu) {
  Core<Bus, Mode>::Reset(cpu);
}

template <class Bus, CpuMode Mode = CpuMode::Design>
[[gnu::always_inline]] static inline void StepOn(typename Bus::State& cpu) {
  Core<Bus, Mode>::Step(cpu);
}
