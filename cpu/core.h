// The 6502 instruction set, written once over any bus.
//
// A bus is a type with two static procedures, Read(M6502&, uint16_t) -> uint8_t
// and Write(M6502&, uint16_t, uint8_t); each receives the record being
// stepped, so that an access with an effect on time (the console's WSYNC)
// acts on that record and no other. The console instantiates the core on its
// bus as ResetCpu/StepCpu, the player's processor (console/step.h); the test
// runner instantiates it once more on a flat 64 KiB RAM. Each instantiation is
// compiled with its bus inline, so neither pays for the other.
//
// StepOn executes exactly one instruction on the record it is given: opcode
// fetch, the charge of its base cost to CycleCount before any other access,
// then the instruction's own reads and writes in the 6502's order. It never
// allocates, locks or prints; an opcode without an implementation ends the
// run through OnBadOpcode (fatal.h).
//
// CycleCount is a relaxed atomic that only this thread writes (and WSYNC, on
// this same thread): a load and a store, never a read-modify-write.
//
// The small procedures are always inlined: the switch is one large function,
// and past the compiler's growth limits it would otherwise call them, which
// costs more than the instruction itself.
#pragma once
#include <atomic>
#include <cstdint>

#include "cpu.h"

[[gnu::always_inline]] static inline void ChargeCycles(M6502& cpu, int64_t cycles) {
  cpu.CycleCount.store(cpu.CycleCount.load(std::memory_order_relaxed) - cycles,
                       std::memory_order_relaxed);
}

[[gnu::always_inline]] static inline void SetZn(M6502& cpu, uint8_t value) {
  cpu.P = (cpu.P & ~(FlagN | FlagZ)) | ZnFlagTable[value];
}

// --- Operand fetch and addressing --------------------------------------------
// Every operand byte is read at PC, which then moves on, wrapping at 16 bits.

template <class Bus> [[gnu::always_inline]] static inline uint8_t FetchByte(M6502& cpu) { return Bus::Read(cpu, cpu.PC++); }

template <class Bus> [[gnu::always_inline]] static inline uint16_t FetchWord(M6502& cpu) {
  const uint8_t low = FetchByte<Bus>(cpu);
  return low | FetchByte<Bus>(cpu) << 8;
}

template <class Bus> [[gnu::always_inline]] static inline uint16_t AddressZeroPage(M6502& cpu) { return FetchByte<Bus>(cpu); }

// Indexed zero page stays in page 0.
template <class Bus> [[gnu::always_inline]] static inline uint16_t AddressZeroPageX(M6502& cpu) {
  return uint8_t(FetchByte<Bus>(cpu) + cpu.X);
}

template <class Bus> [[gnu::always_inline]] static inline uint16_t AddressZeroPageY(M6502& cpu) {
  return uint8_t(FetchByte<Bus>(cpu) + cpu.Y);
}

template <class Bus> [[gnu::always_inline]] static inline uint16_t AddressAbsolute(M6502& cpu) { return FetchWord<Bus>(cpu); }

template <class Bus> [[gnu::always_inline]] static inline uint16_t AddressAbsoluteX(M6502& cpu) {
  return uint16_t(FetchWord<Bus>(cpu) + cpu.X);
}

template <class Bus> [[gnu::always_inline]] static inline uint16_t AddressAbsoluteY(M6502& cpu) {
  return uint16_t(FetchWord<Bus>(cpu) + cpu.Y);
}

// The pointer's high byte is read from the next address, not wrapped in page
// zero: a pointer at 0xFF takes its high byte from 0x0100.
template <class Bus> [[gnu::always_inline]] static inline uint16_t ReadPointer(M6502& cpu, uint16_t at) {
  return Bus::Read(cpu, at) | Bus::Read(cpu, at + 1) << 8;
}

template <class Bus> [[gnu::always_inline]] static inline uint16_t AddressIndirectX(M6502& cpu) {
  return ReadPointer<Bus>(cpu, uint8_t(FetchByte<Bus>(cpu) + cpu.X));
}

template <class Bus> [[gnu::always_inline]] static inline uint16_t AddressIndirectY(M6502& cpu) {
  return uint16_t(ReadPointer<Bus>(cpu, FetchByte<Bus>(cpu)) + cpu.Y);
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

// This core's decimal mode adjusts each digit once and changes only C:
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

[[gnu::always_inline]] static inline void DoAdc(M6502& cpu, uint8_t m) {
  if (cpu.P & FlagD) {
    DoAdcDecimal(cpu, m);
  } else {
    DoAdcBinary(cpu, m);
  }
}

[[gnu::always_inline]] static inline void DoSbc(M6502& cpu, uint8_t m) {
  if (cpu.P & FlagD) {
    DoSbcDecimal(cpu, m);
  } else {
    DoSbcBinary(cpu, m);
  }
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

// One read and one write of the result: the old value is never written back,
// so INC on WSYNC moves the counter once.
template <class Bus, uint8_t (*Operation)(M6502&, uint8_t)>
[[gnu::always_inline]] static inline void ModifyMemory(M6502& cpu, uint16_t address) {
  Bus::Write(cpu, address, Operation(cpu, Bus::Read(cpu, address)));
}

// --- Stack and control flow ------------------------------------------------------
// The stack is page 1: a push writes at 0x100 + S, then S moves down; S wraps
// within the page.

template <class Bus> [[gnu::always_inline]] static inline void Push(M6502& cpu, uint8_t value) {
  Bus::Write(cpu, 0x100 | cpu.S, value);
  cpu.S--;
}

template <class Bus> [[gnu::always_inline]] static inline uint8_t Pull(M6502& cpu) {
  cpu.S++;
  return Bus::Read(cpu, 0x100 | cpu.S);
}

// A taken branch costs one more cycle, a page crossing nothing. A branch not
// taken skips its offset without reading it.
template <class Bus> [[gnu::always_inline]] static inline void DoBranch(M6502& cpu, bool taken) {
  if (taken) {
    // The offset is sign-extended by arithmetic on a whole int: from an
    // int8_t the compiler loads it into the low 16 bits of a register, and
    // the new PC then waits on whatever that register held before.
    const int offset = (FetchByte<Bus>(cpu) ^ 0x80) - 0x80;
    cpu.PC += offset;
    ChargeCycles(cpu, 1);
  } else {
    cpu.PC++;
  }
}

// JMP (w): the pointer's high byte comes from the same page as its low byte.
template <class Bus> [[gnu::always_inline]] static inline void DoJmpIndirect(M6502& cpu) {
  const uint16_t w = FetchWord<Bus>(cpu);
  const uint8_t low = Bus::Read(cpu, w);
  cpu.PC = low | Bus::Read(cpu, (w & 0xFF00) | ((w + 1) & 0x00FF)) << 8;
}

// Both target bytes are read before the pushes; the pushed return address is
// that of the JSR's last byte.
template <class Bus> [[gnu::always_inline]] static inline void DoJsr(M6502& cpu) {
  const uint8_t low = FetchByte<Bus>(cpu);
  const uint8_t high = Bus::Read(cpu, cpu.PC);
  Push<Bus>(cpu, cpu.PC >> 8);
  Push<Bus>(cpu, cpu.PC & 0xFF);
  cpu.PC = low | high << 8;
}

template <class Bus> [[gnu::always_inline]] static inline void DoRts(M6502& cpu) {
  const uint8_t low = Pull<Bus>(cpu);
  const uint8_t high = Pull<Bus>(cpu);
  cpu.PC = uint16_t((low | high << 8) + 1);
}

// RTI forces bit 5 only: bit 4 comes back as it was pulled.
template <class Bus> [[gnu::always_inline]] static inline void DoRti(M6502& cpu) {
  cpu.P = Pull<Bus>(cpu) | FlagBit5;
  const uint8_t low = Pull<Bus>(cpu);
  const uint8_t high = Pull<Bus>(cpu);
  cpu.PC = low | high << 8;
}

// BRK skips the byte after it, pushes P with bit 4 set but leaves bit 4 of P
// itself alone, and clears D as well as setting I.
template <class Bus> [[gnu::always_inline]] static inline void DoBrk(M6502& cpu) {
  cpu.PC++;
  Push<Bus>(cpu, cpu.PC >> 8);
  Push<Bus>(cpu, cpu.PC & 0xFF);
  Push<Bus>(cpu, cpu.P | FlagB);
  cpu.P = (cpu.P | FlagI) & ~FlagD;
  cpu.PC = ReadPointer<Bus>(cpu, 0xFFFE);
}

// PHP pushes P exactly as held; PLP sets bits 4 and 5 whatever it pulls.
template <class Bus> [[gnu::always_inline]] static inline void DoPhp(M6502& cpu) { Push<Bus>(cpu, cpu.P); }
template <class Bus> [[gnu::always_inline]] static inline void DoPlp(M6502& cpu) { cpu.P = Pull<Bus>(cpu) | FlagB | FlagBit5; }

// --- Reset and step ------------------------------------------------------------------

template <class Bus> [[gnu::always_inline]] static inline void ResetOn(M6502& cpu) {
  cpu.Y = cpu.X = cpu.A = 0;
  cpu.P = FlagBit5 | FlagZ;  // I clear: no interrupt exists to disable
  cpu.S = 0xFF;
  cpu.PC = ReadPointer<Bus>(cpu, 0xFFFC);
  cpu.CycleCount.store(cpu.CyclePeriod, std::memory_order_relaxed);
}

template <class Bus> [[gnu::always_inline]] static inline void StepOn(M6502& cpu) {
  const uint16_t opcodeAt = cpu.PC;
  const uint8_t opcode = Bus::Read(cpu, opcodeAt);
  // Charged before the instruction's first access, so that a store to WSYNC
  // already sees its whole cost.
  ChargeCycles(cpu, CycleTable[opcode]);
  // PC moves on only after the charge: the compiler reloads every field of
  // the record after an atomic store, and a reload of PC there would wait on
  // the store of PC just before it, on every instruction.
  cpu.PC = opcodeAt + 1;

  switch (opcode) {
    case 0x00: DoBrk<Bus>(cpu); break;                                           // BRK
    case 0x01: DoOra(cpu, Bus::Read(cpu, AddressIndirectX<Bus>(cpu))); break;         // ORA (zp,X)
    case 0x05: DoOra(cpu, Bus::Read(cpu, AddressZeroPage<Bus>(cpu))); break;          // ORA zp
    case 0x06: ModifyMemory<Bus, DoAsl>(cpu, AddressZeroPage<Bus>(cpu)); break;  // ASL zp
    case 0x08: DoPhp<Bus>(cpu); break;                                           // PHP
    case 0x09: DoOra(cpu, FetchByte<Bus>(cpu)); break;                           // ORA #
    case 0x0A: cpu.A = DoAsl(cpu, cpu.A); break;                                 // ASL A
    case 0x0D: DoOra(cpu, Bus::Read(cpu, AddressAbsolute<Bus>(cpu))); break;          // ORA abs
    case 0x0E: ModifyMemory<Bus, DoAsl>(cpu, AddressAbsolute<Bus>(cpu)); break;  // ASL abs

    case 0x10: DoBranch<Bus>(cpu, !(cpu.P & FlagN)); break;                       // BPL
    case 0x11: DoOra(cpu, Bus::Read(cpu, AddressIndirectY<Bus>(cpu))); break;          // ORA (zp),Y
    case 0x15: DoOra(cpu, Bus::Read(cpu, AddressZeroPageX<Bus>(cpu))); break;          // ORA zp,X
    case 0x16: ModifyMemory<Bus, DoAsl>(cpu, AddressZeroPageX<Bus>(cpu)); break;  // ASL zp,X
    case 0x18: cpu.P &= ~FlagC; break;                                            // CLC
    case 0x19: DoOra(cpu, Bus::Read(cpu, AddressAbsoluteY<Bus>(cpu))); break;          // ORA abs,Y
    case 0x1D: DoOra(cpu, Bus::Read(cpu, AddressAbsoluteX<Bus>(cpu))); break;          // ORA abs,X
    case 0x1E: ModifyMemory<Bus, DoAsl>(cpu, AddressAbsoluteX<Bus>(cpu)); break;  // ASL abs,X

    case 0x20: DoJsr<Bus>(cpu); break;                                           // JSR abs
    case 0x21: DoAnd(cpu, Bus::Read(cpu, AddressIndirectX<Bus>(cpu))); break;         // AND (zp,X)
    case 0x24: DoBit(cpu, Bus::Read(cpu, AddressZeroPage<Bus>(cpu))); break;          // BIT zp
    case 0x25: DoAnd(cpu, Bus::Read(cpu, AddressZeroPage<Bus>(cpu))); break;          // AND zp
    case 0x26: ModifyMemory<Bus, DoRol>(cpu, AddressZeroPage<Bus>(cpu)); break;  // ROL zp
    case 0x28: DoPlp<Bus>(cpu); break;                                           // PLP
    case 0x29: DoAnd(cpu, FetchByte<Bus>(cpu)); break;                           // AND #
    case 0x2A: cpu.A = DoRol(cpu, cpu.A); break;                                 // ROL A
    case 0x2C: DoBit(cpu, Bus::Read(cpu, AddressAbsolute<Bus>(cpu))); break;          // BIT abs
    case 0x2D: DoAnd(cpu, Bus::Read(cpu, AddressAbsolute<Bus>(cpu))); break;          // AND abs
    case 0x2E: ModifyMemory<Bus, DoRol>(cpu, AddressAbsolute<Bus>(cpu)); break;  // ROL abs

    case 0x30: DoBranch<Bus>(cpu, cpu.P & FlagN); break;                          // BMI
    case 0x31: DoAnd(cpu, Bus::Read(cpu, AddressIndirectY<Bus>(cpu))); break;          // AND (zp),Y
    case 0x35: DoAnd(cpu, Bus::Read(cpu, AddressZeroPageX<Bus>(cpu))); break;          // AND zp,X
    case 0x36: ModifyMemory<Bus, DoRol>(cpu, AddressZeroPageX<Bus>(cpu)); break;  // ROL zp,X
    case 0x38: cpu.P |= FlagC; break;                                             // SEC
    case 0x39: DoAnd(cpu, Bus::Read(cpu, AddressAbsoluteY<Bus>(cpu))); break;          // AND abs,Y
    case 0x3D: DoAnd(cpu, Bus::Read(cpu, AddressAbsoluteX<Bus>(cpu))); break;          // AND abs,X
    case 0x3E: ModifyMemory<Bus, DoRol>(cpu, AddressAbsoluteX<Bus>(cpu)); break;  // ROL abs,X

    case 0x40: DoRti<Bus>(cpu); break;                                           // RTI
    case 0x41: DoEor(cpu, Bus::Read(cpu, AddressIndirectX<Bus>(cpu))); break;         // EOR (zp,X)
    case 0x45: DoEor(cpu, Bus::Read(cpu, AddressZeroPage<Bus>(cpu))); break;          // EOR zp
    case 0x46: ModifyMemory<Bus, DoLsr>(cpu, AddressZeroPage<Bus>(cpu)); break;  // LSR zp
    case 0x48: Push<Bus>(cpu, cpu.A); break;                                     // PHA
    case 0x49: DoEor(cpu, FetchByte<Bus>(cpu)); break;                           // EOR #
    case 0x4A: cpu.A = DoLsr(cpu, cpu.A); break;                                 // LSR A
    case 0x4C: cpu.PC = FetchWord<Bus>(cpu); break;                              // JMP abs
    case 0x4D: DoEor(cpu, Bus::Read(cpu, AddressAbsolute<Bus>(cpu))); break;          // EOR abs
    case 0x4E: ModifyMemory<Bus, DoLsr>(cpu, AddressAbsolute<Bus>(cpu)); break;  // LSR abs

    case 0x50: DoBranch<Bus>(cpu, !(cpu.P & FlagV)); break;                       // BVC
    case 0x51: DoEor(cpu, Bus::Read(cpu, AddressIndirectY<Bus>(cpu))); break;          // EOR (zp),Y
    case 0x55: DoEor(cpu, Bus::Read(cpu, AddressZeroPageX<Bus>(cpu))); break;          // EOR zp,X
    case 0x56: ModifyMemory<Bus, DoLsr>(cpu, AddressZeroPageX<Bus>(cpu)); break;  // LSR zp,X
    case 0x58: cpu.P &= ~FlagI; break;                                            // CLI
    case 0x59: DoEor(cpu, Bus::Read(cpu, AddressAbsoluteY<Bus>(cpu))); break;          // EOR abs,Y
    case 0x5D: DoEor(cpu, Bus::Read(cpu, AddressAbsoluteX<Bus>(cpu))); break;          // EOR abs,X
    case 0x5E: ModifyMemory<Bus, DoLsr>(cpu, AddressAbsoluteX<Bus>(cpu)); break;  // LSR abs,X

    case 0x60: DoRts<Bus>(cpu); break;                                           // RTS
    case 0x61: DoAdc(cpu, Bus::Read(cpu, AddressIndirectX<Bus>(cpu))); break;         // ADC (zp,X)
    case 0x65: DoAdc(cpu, Bus::Read(cpu, AddressZeroPage<Bus>(cpu))); break;          // ADC zp
    case 0x66: ModifyMemory<Bus, DoRor>(cpu, AddressZeroPage<Bus>(cpu)); break;  // ROR zp
    case 0x68: DoLoad(cpu, cpu.A, Pull<Bus>(cpu)); break;                        // PLA
    case 0x69: DoAdc(cpu, FetchByte<Bus>(cpu)); break;                           // ADC #
    case 0x6A: cpu.A = DoRor(cpu, cpu.A); break;                                 // ROR A
    case 0x6C: DoJmpIndirect<Bus>(cpu); break;                                   // JMP (abs)
    case 0x6D: DoAdc(cpu, Bus::Read(cpu, AddressAbsolute<Bus>(cpu))); break;          // ADC abs
    case 0x6E: ModifyMemory<Bus, DoRor>(cpu, AddressAbsolute<Bus>(cpu)); break;  // ROR abs

    case 0x70: DoBranch<Bus>(cpu, cpu.P & FlagV); break;                          // BVS
    case 0x71: DoAdc(cpu, Bus::Read(cpu, AddressIndirectY<Bus>(cpu))); break;          // ADC (zp),Y
    case 0x75: DoAdc(cpu, Bus::Read(cpu, AddressZeroPageX<Bus>(cpu))); break;          // ADC zp,X
    case 0x76: ModifyMemory<Bus, DoRor>(cpu, AddressZeroPageX<Bus>(cpu)); break;  // ROR zp,X
    case 0x78: cpu.P |= FlagI; break;                                             // SEI
    case 0x79: DoAdc(cpu, Bus::Read(cpu, AddressAbsoluteY<Bus>(cpu))); break;          // ADC abs,Y
    case 0x7D: DoAdc(cpu, Bus::Read(cpu, AddressAbsoluteX<Bus>(cpu))); break;          // ADC abs,X
    case 0x7E: ModifyMemory<Bus, DoRor>(cpu, AddressAbsoluteX<Bus>(cpu)); break;  // ROR abs,X

    case 0x81: Bus::Write(cpu, AddressIndirectX<Bus>(cpu), cpu.A); break;  // STA (zp,X)
    case 0x84: Bus::Write(cpu, AddressZeroPage<Bus>(cpu), cpu.Y); break;   // STY zp
    case 0x85: Bus::Write(cpu, AddressZeroPage<Bus>(cpu), cpu.A); break;   // STA zp
    case 0x86: Bus::Write(cpu, AddressZeroPage<Bus>(cpu), cpu.X); break;   // STX zp
    case 0x88: DoLoad(cpu, cpu.Y, cpu.Y - 1); break;                  // DEY
    case 0x8A: DoLoad(cpu, cpu.A, cpu.X); break;                      // TXA
    case 0x8C: Bus::Write(cpu, AddressAbsolute<Bus>(cpu), cpu.Y); break;   // STY abs
    case 0x8D: Bus::Write(cpu, AddressAbsolute<Bus>(cpu), cpu.A); break;   // STA abs
    case 0x8E: Bus::Write(cpu, AddressAbsolute<Bus>(cpu), cpu.X); break;   // STX abs

    case 0x90: DoBranch<Bus>(cpu, !(cpu.P & FlagC)); break;            // BCC
    case 0x91: Bus::Write(cpu, AddressIndirectY<Bus>(cpu), cpu.A); break;   // STA (zp),Y
    case 0x94: Bus::Write(cpu, AddressZeroPageX<Bus>(cpu), cpu.Y); break;   // STY zp,X
    case 0x95: Bus::Write(cpu, AddressZeroPageX<Bus>(cpu), cpu.A); break;   // STA zp,X
    case 0x96: Bus::Write(cpu, AddressZeroPageY<Bus>(cpu), cpu.X); break;   // STX zp,Y
    case 0x98: DoLoad(cpu, cpu.A, cpu.Y); break;                       // TYA
    case 0x99: Bus::Write(cpu, AddressAbsoluteY<Bus>(cpu), cpu.A); break;   // STA abs,Y
    case 0x9A: cpu.S = cpu.X; break;                                   // TXS (no flags)
    case 0x9D: Bus::Write(cpu, AddressAbsoluteX<Bus>(cpu), cpu.A); break;   // STA abs,X

    case 0xA0: DoLoad(cpu, cpu.Y, FetchByte<Bus>(cpu)); break;                    // LDY #
    case 0xA1: DoLoad(cpu, cpu.A, Bus::Read(cpu, AddressIndirectX<Bus>(cpu))); break;  // LDA (zp,X)
    case 0xA2: DoLoad(cpu, cpu.X, FetchByte<Bus>(cpu)); break;                    // LDX #
    case 0xA4: DoLoad(cpu, cpu.Y, Bus::Read(cpu, AddressZeroPage<Bus>(cpu))); break;   // LDY zp
    case 0xA5: DoLoad(cpu, cpu.A, Bus::Read(cpu, AddressZeroPage<Bus>(cpu))); break;   // LDA zp
    case 0xA6: DoLoad(cpu, cpu.X, Bus::Read(cpu, AddressZeroPage<Bus>(cpu))); break;   // LDX zp
    case 0xA8: DoLoad(cpu, cpu.Y, cpu.A); break;                                  // TAY
    case 0xA9: DoLoad(cpu, cpu.A, FetchByte<Bus>(cpu)); break;                    // LDA #
    case 0xAA: DoLoad(cpu, cpu.X, cpu.A); break;                                  // TAX
    case 0xAC: DoLoad(cpu, cpu.Y, Bus::Read(cpu, AddressAbsolute<Bus>(cpu))); break;   // LDY abs
    case 0xAD: DoLoad(cpu, cpu.A, Bus::Read(cpu, AddressAbsolute<Bus>(cpu))); break;   // LDA abs
    case 0xAE: DoLoad(cpu, cpu.X, Bus::Read(cpu, AddressAbsolute<Bus>(cpu))); break;   // LDX abs

    case 0xB0: DoBranch<Bus>(cpu, cpu.P & FlagC); break;                           // BCS
    case 0xB1: DoLoad(cpu, cpu.A, Bus::Read(cpu, AddressIndirectY<Bus>(cpu))); break;   // LDA (zp),Y
    case 0xB4: DoLoad(cpu, cpu.Y, Bus::Read(cpu, AddressZeroPageX<Bus>(cpu))); break;   // LDY zp,X
    case 0xB5: DoLoad(cpu, cpu.A, Bus::Read(cpu, AddressZeroPageX<Bus>(cpu))); break;   // LDA zp,X
    case 0xB6: DoLoad(cpu, cpu.X, Bus::Read(cpu, AddressZeroPageY<Bus>(cpu))); break;   // LDX zp,Y
    case 0xB8: cpu.P &= ~FlagV; break;                                             // CLV
    case 0xB9: DoLoad(cpu, cpu.A, Bus::Read(cpu, AddressAbsoluteY<Bus>(cpu))); break;   // LDA abs,Y
    case 0xBA: DoLoad(cpu, cpu.X, cpu.S); break;                                   // TSX
    case 0xBC: DoLoad(cpu, cpu.Y, Bus::Read(cpu, AddressAbsoluteX<Bus>(cpu))); break;   // LDY abs,X
    case 0xBD: DoLoad(cpu, cpu.A, Bus::Read(cpu, AddressAbsoluteX<Bus>(cpu))); break;   // LDA abs,X
    case 0xBE: DoLoad(cpu, cpu.X, Bus::Read(cpu, AddressAbsoluteY<Bus>(cpu))); break;   // LDX abs,Y

    case 0xC0: DoCompare(cpu, cpu.Y, FetchByte<Bus>(cpu)); break;                   // CPY #
    case 0xC1: DoCompare(cpu, cpu.A, Bus::Read(cpu, AddressIndirectX<Bus>(cpu))); break; // CMP (zp,X)
    case 0xC4: DoCompare(cpu, cpu.Y, Bus::Read(cpu, AddressZeroPage<Bus>(cpu))); break;  // CPY zp
    case 0xC5: DoCompare(cpu, cpu.A, Bus::Read(cpu, AddressZeroPage<Bus>(cpu))); break;  // CMP zp
    case 0xC6: ModifyMemory<Bus, DoDec>(cpu, AddressZeroPage<Bus>(cpu)); break;     // DEC zp
    case 0xC8: DoLoad(cpu, cpu.Y, cpu.Y + 1); break;                                // INY
    case 0xC9: DoCompare(cpu, cpu.A, FetchByte<Bus>(cpu)); break;                   // CMP #
    case 0xCA: DoLoad(cpu, cpu.X, cpu.X - 1); break;                                // DEX
    case 0xCC: DoCompare(cpu, cpu.Y, Bus::Read(cpu, AddressAbsolute<Bus>(cpu))); break;  // CPY abs
    case 0xCD: DoCompare(cpu, cpu.A, Bus::Read(cpu, AddressAbsolute<Bus>(cpu))); break;  // CMP abs
    case 0xCE: ModifyMemory<Bus, DoDec>(cpu, AddressAbsolute<Bus>(cpu)); break;     // DEC abs

    case 0xD0: DoBranch<Bus>(cpu, !(cpu.P & FlagZ)); break;                          // BNE
    case 0xD1: DoCompare(cpu, cpu.A, Bus::Read(cpu, AddressIndirectY<Bus>(cpu))); break;  // CMP (zp),Y
    case 0xD5: DoCompare(cpu, cpu.A, Bus::Read(cpu, AddressZeroPageX<Bus>(cpu))); break;  // CMP zp,X
    case 0xD6: ModifyMemory<Bus, DoDec>(cpu, AddressZeroPageX<Bus>(cpu)); break;     // DEC zp,X
    case 0xD8: cpu.P &= ~FlagD; break;                                               // CLD
    case 0xD9: DoCompare(cpu, cpu.A, Bus::Read(cpu, AddressAbsoluteY<Bus>(cpu))); break;  // CMP abs,Y
    case 0xDD: DoCompare(cpu, cpu.A, Bus::Read(cpu, AddressAbsoluteX<Bus>(cpu))); break;  // CMP abs,X
    case 0xDE: ModifyMemory<Bus, DoDec>(cpu, AddressAbsoluteX<Bus>(cpu)); break;     // DEC abs,X

    case 0xE0: DoCompare(cpu, cpu.X, FetchByte<Bus>(cpu)); break;                   // CPX #
    case 0xE1: DoSbc(cpu, Bus::Read(cpu, AddressIndirectX<Bus>(cpu))); break;            // SBC (zp,X)
    case 0xE4: DoCompare(cpu, cpu.X, Bus::Read(cpu, AddressZeroPage<Bus>(cpu))); break;  // CPX zp
    case 0xE5: DoSbc(cpu, Bus::Read(cpu, AddressZeroPage<Bus>(cpu))); break;             // SBC zp
    case 0xE6: ModifyMemory<Bus, DoInc>(cpu, AddressZeroPage<Bus>(cpu)); break;     // INC zp
    case 0xE8: DoLoad(cpu, cpu.X, cpu.X + 1); break;                                // INX
    case 0xE9: DoSbc(cpu, FetchByte<Bus>(cpu)); break;                              // SBC #
    case 0xEA: break;                                                               // NOP
    case 0xEC: DoCompare(cpu, cpu.X, Bus::Read(cpu, AddressAbsolute<Bus>(cpu))); break;  // CPX abs
    case 0xED: DoSbc(cpu, Bus::Read(cpu, AddressAbsolute<Bus>(cpu))); break;             // SBC abs
    case 0xEE: ModifyMemory<Bus, DoInc>(cpu, AddressAbsolute<Bus>(cpu)); break;     // INC abs

    case 0xF0: DoBranch<Bus>(cpu, cpu.P & FlagZ); break;                           // BEQ
    case 0xF1: DoSbc(cpu, Bus::Read(cpu, AddressIndirectY<Bus>(cpu))); break;           // SBC (zp),Y
    case 0xF5: DoSbc(cpu, Bus::Read(cpu, AddressZeroPageX<Bus>(cpu))); break;           // SBC zp,X
    case 0xF6: ModifyMemory<Bus, DoInc>(cpu, AddressZeroPageX<Bus>(cpu)); break;   // INC zp,X
    case 0xF8: cpu.P |= FlagD; break;                                              // SED
    case 0xF9: DoSbc(cpu, Bus::Read(cpu, AddressAbsoluteY<Bus>(cpu))); break;           // SBC abs,Y
    case 0xFD: DoSbc(cpu, Bus::Read(cpu, AddressAbsoluteX<Bus>(cpu))); break;           // SBC abs,X
    case 0xFE: ModifyMemory<Bus, DoInc>(cpu, AddressAbsoluteX<Bus>(cpu)); break;   // INC abs,X

    default: OnBadOpcode();  // the 105 undocumented opcodes, 0xFF included
  }
}
