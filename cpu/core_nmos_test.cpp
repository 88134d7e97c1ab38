// The core in the NMOS chip's mode, one instruction at a time on a flat RAM
// that logs every access: the cycles of each documented opcode against the
// chip's published costs, one access per cycle, the order of the accesses,
// and the decimal arithmetic against a model of its own. The last test makes
// sure the design's mode still makes none of the chip's extra accesses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core.h"
#include "cpu.h"
#include "logging_bus.h"

namespace {

struct Registers {
  uint8_t a = 0, x = 0, y = 0, p = FlagBit5, s = 0xFD;
  uint16_t pc = 0x0400;
};

struct Poke {
  uint16_t at;
  std::vector<uint8_t> bytes;
};

class CoreOnLoggingBus : public testing::Test {
 protected:
  // Every case starts from zeroed memory, so that a stray access reads 0.
  void SetUp() override { ClearMemory(); }
  static void ClearMemory() { std::memset(LoggingBus::memory, 0, sizeof LoggingBus::memory); }

  void Load(const Registers& registers, const std::vector<Poke>& pokes) {
    cpu_.A = registers.a;
    cpu_.X = registers.x;
    cpu_.Y = registers.y;
    cpu_.P = registers.p;
    cpu_.S = registers.s;
    cpu_.PC = registers.pc;
    for (const Poke& poke : pokes)
      for (size_t i = 0; i < poke.bytes.size(); ++i) LoggingBus::memory[uint16_t(poke.at + i)] = poke.bytes[i];
  }

  // One instruction; returns the cycles it charged.
  template <CpuMode Mode>
  int64_t Step() {
    LoggingBus::log.clear();
    LoggingBus::countAt.clear();
    before_ = cpu_.CycleCount;
    StepOn<LoggingBus, Mode>(cpu_);
    return before_ - cpu_.CycleCount;
  }

  static size_t Writes() {
    size_t writes = 0;
    for (const Access& access : LoggingBus::log) writes += access.write;
    return writes;
  }

  // The time each access sees: after the opcode fetch at least the base
  // cost is on the counter, a crossed page or a taken branch is added before
  // the accesses it brings, and the last access and every write see the
  // whole cost, so that a store's time is the instruction's end.
  void ExpectAccessTimes(int64_t baseCycles, const std::string& shown) const {
    const int64_t whole = before_ - cpu_.CycleCount;
    int64_t seen = baseCycles;
    for (size_t i = 1; i < LoggingBus::countAt.size(); ++i) {
      const int64_t elapsed = before_ - LoggingBus::countAt[i];
      EXPECT_GE(elapsed, seen) << shown << ", access " << i;
      EXPECT_LE(elapsed, whole) << shown << ", access " << i;
      if (LoggingBus::log[i].write || i + 1 == LoggingBus::log.size()) {
        EXPECT_EQ(elapsed, whole) << shown << ", access " << i;
      }
      seen = elapsed;
    }
  }

  M6502 cpu_{};
  int64_t before_ = 0;
};

// --- The documented instruction set, as the chip's reference tables give it --

enum Mode { Implied, Immediate, ZeroPage, ZeroPageX, ZeroPageY, Absolute, AbsoluteX, AbsoluteY, IndirectX, IndirectY, ModeCount };
enum Kind { Reads, Stores, Modifies, Internal };

constexpr int __ = -1;

struct Mnemonic {
  const char* name;
  Kind kind;
  int opcode[ModeCount];
};

const Mnemonic Mnemonics[] = {
    //                 imp   #     zp    zp,X  zp,Y  abs   abs,X abs,Y (zp,X) (zp),Y
    {"ORA", Reads,    {__,   0x09, 0x05, 0x15, __,   0x0D, 0x1D, 0x19, 0x01, 0x11}},
    {"AND", Reads,    {__,   0x29, 0x25, 0x35, __,   0x2D, 0x3D, 0x39, 0x21, 0x31}},
    {"EOR", Reads,    {__,   0x49, 0x45, 0x55, __,   0x4D, 0x5D, 0x59, 0x41, 0x51}},
    {"ADC", Reads,    {__,   0x69, 0x65, 0x75, __,   0x6D, 0x7D, 0x79, 0x61, 0x71}},
    {"LDA", Reads,    {__,   0xA9, 0xA5, 0xB5, __,   0xAD, 0xBD, 0xB9, 0xA1, 0xB1}},
    {"CMP", Reads,    {__,   0xC9, 0xC5, 0xD5, __,   0xCD, 0xDD, 0xD9, 0xC1, 0xD1}},
    {"SBC", Reads,    {__,   0xE9, 0xE5, 0xF5, __,   0xED, 0xFD, 0xF9, 0xE1, 0xF1}},
    {"LDX", Reads,    {__,   0xA2, 0xA6, __,   0xB6, 0xAE, __,   0xBE, __,   __}},
    {"LDY", Reads,    {__,   0xA0, 0xA4, 0xB4, __,   0xAC, 0xBC, __,   __,   __}},
    {"CPX", Reads,    {__,   0xE0, 0xE4, __,   __,   0xEC, __,   __,   __,   __}},
    {"CPY", Reads,    {__,   0xC0, 0xC4, __,   __,   0xCC, __,   __,   __,   __}},
    {"BIT", Reads,    {__,   __,   0x24, __,   __,   0x2C, __,   __,   __,   __}},
    {"STA", Stores,   {__,   __,   0x85, 0x95, __,   0x8D, 0x9D, 0x99, 0x81, 0x91}},
    {"STX", Stores,   {__,   __,   0x86, __,   0x96, 0x8E, __,   __,   __,   __}},
    {"STY", Stores,   {__,   __,   0x84, 0x94, __,   0x8C, __,   __,   __,   __}},
    {"ASL", Modifies, {0x0A, __,   0x06, 0x16, __,   0x0E, 0x1E, __,   __,   __}},
    {"ROL", Modifies, {0x2A, __,   0x26, 0x36, __,   0x2E, 0x3E, __,   __,   __}},
    {"LSR", Modifies, {0x4A, __,   0x46, 0x56, __,   0x4E, 0x5E, __,   __,   __}},
    {"ROR", Modifies, {0x6A, __,   0x66, 0x76, __,   0x6E, 0x7E, __,   __,   __}},
    {"INC", Modifies, {__,   __,   0xE6, 0xF6, __,   0xEE, 0xFE, __,   __,   __}},
    {"DEC", Modifies, {__,   __,   0xC6, 0xD6, __,   0xCE, 0xDE, __,   __,   __}},
};

// Flag and register instructions, NOP: two cycles each.
const uint8_t TwoCycleImplied[] = {0x18, 0x38, 0x58, 0x78, 0xB8, 0xD8, 0xF8, 0xEA, 0xAA,
                                   0x8A, 0xA8, 0x98, 0xBA, 0x9A, 0xE8, 0xCA, 0xC8, 0x88};

struct FixedCost {
  const char* name;
  uint8_t opcode;
  int cycles;
  size_t writes;
};

const FixedCost StackAndJumps[] = {
    {"PHA", 0x48, 3, 1}, {"PHP", 0x08, 3, 1}, {"PLA", 0x68, 4, 0}, {"PLP", 0x28, 4, 0},
    {"JSR", 0x20, 6, 2}, {"RTS", 0x60, 6, 0}, {"RTI", 0x40, 6, 0}, {"BRK", 0x00, 7, 3},
    {"JMP abs", 0x4C, 3, 0}, {"JMP (abs)", 0x6C, 5, 0},
};

struct BranchOpcode {
  uint8_t opcode;
  uint8_t flag;
  bool takenWhenSet;
};

const BranchOpcode Branches[] = {
    {0x10, FlagN, false}, {0x30, FlagN, true}, {0x50, FlagV, false}, {0x70, FlagV, true},
    {0x90, FlagC, false}, {0xB0, FlagC, true}, {0xD0, FlagZ, false}, {0xF0, FlagZ, true},
};

// The chip's costs by addressing mode: a read as listed; an indexed read
// one more when the index carries into the next page; an indexed store or
// read-modify-write that cycle always; a read-modify-write of memory two
// more for its write-back.
int ExpectedCycles(Kind kind, Mode mode, bool crossed) {
  static const int readCost[ModeCount] = {2, 2, 3, 4, 4, 4, 4, 4, 6, 5};
  const bool pageIndexed = mode == AbsoluteX || mode == AbsoluteY || mode == IndirectY;
  int cycles = readCost[mode];
  if (pageIndexed && (kind != Reads || crossed)) cycles++;
  if (kind == Modifies && mode != Implied) cycles += 2;
  return cycles;
}

size_t ExpectedWrites(Kind kind, Mode mode) {
  if (kind == Stores) return 1;
  return kind == Modifies && mode != Implied ? 2 : 0;
}

struct OpcodeCase {
  std::string name;
  uint8_t opcode;
  int cycles[2];  // without, with a crossed page
  size_t writes;
};

std::vector<OpcodeCase> NonBranchOpcodes() {
  std::vector<OpcodeCase> cases;
  static const char* const modeNames[ModeCount] = {"",    " #",    " zp",    " zp,X",  " zp,Y",
                                                   " abs", " abs,X", " abs,Y", " (zp,X)", " (zp),Y"};
  for (const Mnemonic& m : Mnemonics)
    for (int mode = 0; mode < ModeCount; ++mode)
      if (m.opcode[mode] != __)
        cases.push_back({std::string(m.name) + modeNames[mode], uint8_t(m.opcode[mode]),
                         {ExpectedCycles(m.kind, Mode(mode), false), ExpectedCycles(m.kind, Mode(mode), true)},
                         ExpectedWrites(m.kind, Mode(mode))});
  for (uint8_t opcode : TwoCycleImplied) cases.push_back({"implied", opcode, {2, 2}, 0});
  for (const FixedCost& f : StackAndJumps) cases.push_back({f.name, f.opcode, {f.cycles, f.cycles}, f.writes});
  return cases;
}

using NmosCycles = CoreOnLoggingBus;

TEST_F(NmosCycles, EveryDocumentedOpcodeMakesOneAccessPerCycle) {
  std::vector<OpcodeCase> cases = NonBranchOpcodes();
  std::set<uint8_t> opcodes;
  for (const OpcodeCase& c : cases) opcodes.insert(c.opcode);
  for (const BranchOpcode& b : Branches) opcodes.insert(b.opcode);
  ASSERT_EQ(opcodes.size(), 151u);
  ASSERT_EQ(cases.size() + std::size(Branches), 151u);

  for (const OpcodeCase& c : cases) {
    for (bool crossed : {false, true}) {
      ClearMemory();
      // Operand $12F0 or $1210 with X = Y = $20: an absolute index crosses
      // from $12F0 only. The page-zero pointer at the operand points to the
      // same address, so (zp),Y crosses with it.
      const uint8_t low = crossed ? 0xF0 : 0x10;
      Load({.x = 0x20, .y = 0x20}, {{0x0400, {c.opcode, low, 0x12}}, {low, {low, 0x12}}});
      const std::string shown = c.name + (crossed ? " across a page" : "");
      const int64_t cycles = Step<CpuMode::Nmos>();
      EXPECT_EQ(cycles, c.cycles[crossed]) << shown;
      EXPECT_EQ(LoggingBus::log.size(), size_t(cycles)) << shown;
      EXPECT_EQ(Writes(), c.writes) << shown;
      ExpectAccessTimes(c.cycles[false], shown);
    }
  }
}

TEST_F(NmosCycles, BranchesPayForTakingAndForTheTargetsPage) {
  struct Placement {
    uint16_t pc;
    uint8_t offset;
  };
  const Placement placements[] = {
      {0x0400, 0x10},  // forward in the page
      {0x04F0, 0x20},  // forward into the next page
      {0x0400, 0xF0},  // back into the page before
      {0x04FE, 0x02},  // the address after the branch is in the next page already, and so is the target
      {0x04FE, 0xFC},  // back to the branch's own page, which is not that of the address after it
      {0xFFF0, 0x20},  // past $FFFF to page 0
  };
  for (const BranchOpcode& b : Branches) {
    for (const Placement& at : placements) {
      for (bool taken : {false, true}) {
        ClearMemory();
        const uint8_t p = FlagBit5 | (taken == b.takenWhenSet ? b.flag : 0);
        Load({.p = p, .pc = at.pc}, {{at.pc, {b.opcode, at.offset}}});
        const uint16_t next = uint16_t(at.pc + 2);
        const uint16_t target = uint16_t(next + int8_t(at.offset));
        const bool crossed = (next >> 8) != (target >> 8);
        char shown[64];
        std::snprintf(shown, sizeof shown, "$%02X at $%04X offset $%02X%s", unsigned(b.opcode), unsigned(at.pc),
                      unsigned(at.offset), taken ? " taken" : "");
        const int64_t cycles = Step<CpuMode::Nmos>();
        EXPECT_EQ(cycles, 2 + taken + (taken && crossed)) << shown;
        EXPECT_EQ(LoggingBus::log.size(), size_t(cycles)) << shown;
        EXPECT_EQ(cpu_.PC, taken ? target : next) << shown;
        EXPECT_EQ(cpu_.P, p) << shown;
        ExpectAccessTimes(2, shown);
      }
    }
  }
}

// --- The order of the accesses ------------------------------------------------

struct SequenceCase {
  const char* name;
  Registers before;
  std::vector<Poke> memory;
  std::vector<Access> accesses;
  uint16_t pcAfter;
  int pAfter = -1;  // checked when given
  int sAfter = -1;  // checked when given
};

using NmosAccesses = CoreOnLoggingBus;

TEST_F(NmosAccesses, EachInstructionMakesTheChipsAccessesInOrder) {
  const SequenceCase cases[] = {
      {"LDA #", {}, {{0x0400, {0xA9, 0x5A}}}, {R(0x0400, 0xA9), R(0x0401, 0x5A)}, 0x0402},
      {"LDA zp", {}, {{0x0400, {0xA5, 0x80}}, {0x0080, {0x33}}},
       {R(0x0400, 0xA5), R(0x0401, 0x80), R(0x0080, 0x33)}, 0x0402},
      {"LDA zp,X reads the unindexed address, then wraps in page 0", {.x = 0x90},
       {{0x0400, {0xB5, 0x80}}, {0x0010, {0x44}}, {0x0080, {0x33}}},
       {R(0x0400, 0xB5), R(0x0401, 0x80), R(0x0080, 0x33), R(0x0010, 0x44)}, 0x0402},
      {"STX zp,Y", {.x = 0x5A, .y = 0x20}, {{0x0400, {0x96, 0xF0}}, {0x00F0, {0x01}}},
       {R(0x0400, 0x96), R(0x0401, 0xF0), R(0x00F0, 0x01), W(0x0010, 0x5A)}, 0x0402},
      {"LDA abs", {}, {{0x0400, {0xAD, 0x34, 0x12}}, {0x1234, {0x66}}},
       {R(0x0400, 0xAD), R(0x0401, 0x34), R(0x0402, 0x12), R(0x1234, 0x66)}, 0x0403},
      {"LDA abs,X within a page", {.x = 0x20}, {{0x0400, {0xBD, 0x10, 0x12}}, {0x1230, {0x77}}},
       {R(0x0400, 0xBD), R(0x0401, 0x10), R(0x0402, 0x12), R(0x1230, 0x77)}, 0x0403},
      {"LDA abs,Y across a page reads the base's page first", {.y = 0x20},
       {{0x0400, {0xB9, 0xF0, 0x12}}, {0x1210, {0x11}}, {0x1310, {0x77}}},
       {R(0x0400, 0xB9), R(0x0401, 0xF0), R(0x0402, 0x12), R(0x1210, 0x11), R(0x1310, 0x77)}, 0x0403},
      {"STA abs,X within a page reads first", {.a = 0x5A, .x = 0x20},
       {{0x0400, {0x9D, 0x10, 0x12}}, {0x1230, {0x99}}},
       {R(0x0400, 0x9D), R(0x0401, 0x10), R(0x0402, 0x12), R(0x1230, 0x99), W(0x1230, 0x5A)}, 0x0403},
      {"LDA (zp,X) with the pointer at $FF", {.x = 0x0F},
       {{0x0400, {0xA1, 0xF0}}, {0x00F0, {0x01}}, {0x00FF, {0x40}}, {0x0000, {0x21}}, {0x0100, {0x22}},
        {0x2140, {0x5A}}},
       {R(0x0400, 0xA1), R(0x0401, 0xF0), R(0x00F0, 0x01), R(0x00FF, 0x40), R(0x0000, 0x21), R(0x2140, 0x5A)},
       0x0402},
      {"LDA (zp),Y with the pointer at $FF, across a page", {.y = 0x20},
       {{0x0400, {0xB1, 0xFF}}, {0x00FF, {0xF0}}, {0x0000, {0x12}}, {0x0100, {0x22}}, {0x1210, {0x11}},
        {0x1310, {0x77}}},
       {R(0x0400, 0xB1), R(0x0401, 0xFF), R(0x00FF, 0xF0), R(0x0000, 0x12), R(0x1210, 0x11), R(0x1310, 0x77)},
       0x0402},
      {"STA (zp),Y within a page reads first", {.a = 0x5A, .y = 0x20},
       {{0x0400, {0x91, 0x40}}, {0x0040, {0x10, 0x12}}, {0x1230, {0x99}}},
       {R(0x0400, 0x91), R(0x0401, 0x40), R(0x0040, 0x10), R(0x0041, 0x12), R(0x1230, 0x99), W(0x1230, 0x5A)},
       0x0402},
      {"INC zp writes the old value, then the new", {}, {{0x0400, {0xE6, 0x80}}, {0x0080, {0x7F}}},
       {R(0x0400, 0xE6), R(0x0401, 0x80), R(0x0080, 0x7F), W(0x0080, 0x7F), W(0x0080, 0x80)}, 0x0402,
       FlagBit5 | FlagN},
      {"ASL abs,X across a page", {.x = 0x20},
       {{0x0400, {0x1E, 0xF0, 0x12}}, {0x1210, {0x11}}, {0x1310, {0x81}}},
       {R(0x0400, 0x1E), R(0x0401, 0xF0), R(0x0402, 0x12), R(0x1210, 0x11), R(0x1310, 0x81), W(0x1310, 0x81),
        W(0x1310, 0x02)},
       0x0403, FlagBit5 | FlagC},
      {"ASL A reads the next byte", {.a = 0x81}, {{0x0400, {0x0A, 0xEA}}},
       {R(0x0400, 0x0A), R(0x0401, 0xEA)}, 0x0401, FlagBit5 | FlagC},
      {"PHA", {.a = 0x5A}, {{0x0400, {0x48, 0xEA}}}, {R(0x0400, 0x48), R(0x0401, 0xEA), W(0x01FD, 0x5A)},
       0x0401},
      {"PHP pushes bits 4 and 5 set, P keeps bit 4 clear", {.p = 0xE3}, {{0x0400, {0x08, 0xEA}}},
       {R(0x0400, 0x08), R(0x0401, 0xEA), W(0x01FD, 0xF3)}, 0x0401, 0xE3},
      {"PLA", {.s = 0xFC}, {{0x0400, {0x68, 0xEA}}, {0x01FC, {0x11, 0x80}}},
       {R(0x0400, 0x68), R(0x0401, 0xEA), R(0x01FC, 0x11), R(0x01FD, 0x80)}, 0x0401, FlagBit5 | FlagN},
      {"PLP ignores bits 4 and 5 of the pulled byte", {.s = 0xFC}, {{0x0400, {0x28, 0xEA}}, {0x01FC, {0x11, 0xDF}}},
       {R(0x0400, 0x28), R(0x0401, 0xEA), R(0x01FC, 0x11), R(0x01FD, 0xDF)}, 0x0401, 0xEF},
      {"JSR pushes before it fetches the high byte", {}, {{0x0400, {0x20, 0x00, 0x30}}, {0x01FD, {0x11}}},
       {R(0x0400, 0x20), R(0x0401, 0x00), R(0x01FD, 0x11), W(0x01FD, 0x04), W(0x01FC, 0x02), R(0x0402, 0x30)},
       0x3000},
      {"RTS reads the pulled address, then moves on", {.s = 0xFA},
       {{0x0400, {0x60, 0xEA}}, {0x01FA, {0x11, 0x02, 0x12}}, {0x1202, {0x33}}},
       {R(0x0400, 0x60), R(0x0401, 0xEA), R(0x01FA, 0x11), R(0x01FB, 0x02), R(0x01FC, 0x12), R(0x1202, 0x33)},
       0x1203},
      {"RTI ignores bits 4 and 5 of the pulled P", {.s = 0xF9},
       {{0x0400, {0x40, 0xEA}}, {0x01F9, {0x11, 0xFF, 0x02, 0x12}}},
       {R(0x0400, 0x40), R(0x0401, 0xEA), R(0x01F9, 0x11), R(0x01FA, 0xFF), R(0x01FB, 0x02), R(0x01FC, 0x12)},
       0x1202, 0xEF},
      {"BRK pushes bits 4 and 5 set, sets I and keeps D", {.p = FlagBit5 | FlagD},
       {{0x0400, {0x00, 0xEA}}, {0xFFFE, {0x00, 0x30}}},
       {R(0x0400, 0x00), R(0x0401, 0xEA), W(0x01FD, 0x04), W(0x01FC, 0x02), W(0x01FB, 0x38), R(0xFFFE, 0x00),
        R(0xFFFF, 0x30)},
       0x3000, FlagBit5 | FlagD | FlagI},
      {"BNE not taken reads only its offset", {.p = FlagBit5 | FlagZ}, {{0x0400, {0xD0, 0x10, 0xEA}}},
       {R(0x0400, 0xD0), R(0x0401, 0x10)}, 0x0402},
      {"BNE taken reads the next opcode", {}, {{0x0400, {0xD0, 0x10, 0xEA}}},
       {R(0x0400, 0xD0), R(0x0401, 0x10), R(0x0402, 0xEA)}, 0x0412},
      {"BNE taken into the next page reads at the target's offset in the old page", {.pc = 0x04F0},
       {{0x04F0, {0xD0, 0x20, 0xEA}}, {0x0412, {0x55}}},
       {R(0x04F0, 0xD0), R(0x04F1, 0x20), R(0x04F2, 0xEA), R(0x0412, 0x55)}, 0x0512},
      {"BNE taken into the page before", {}, {{0x0400, {0xD0, 0xF0, 0xEA}}, {0x04F2, {0x55}}},
       {R(0x0400, 0xD0), R(0x0401, 0xF0), R(0x0402, 0xEA), R(0x04F2, 0x55)}, 0x03F2},
      {"JMP ($12FF) takes its high byte from $1200", {},
       {{0x0400, {0x6C, 0xFF, 0x12}}, {0x12FF, {0x80}}, {0x1200, {0x30}}, {0x1300, {0x31}}},
       {R(0x0400, 0x6C), R(0x0401, 0xFF), R(0x0402, 0x12), R(0x12FF, 0x80), R(0x1200, 0x30)}, 0x3080},
  };
  for (const SequenceCase& c : cases) {
    ClearMemory();
    Load(c.before, c.memory);
    const int64_t cycles = Step<CpuMode::Nmos>();
    EXPECT_EQ(LoggingBus::log, c.accesses) << c.name;
    EXPECT_EQ(cycles, int64_t(c.accesses.size())) << c.name;
    EXPECT_EQ(cpu_.PC, c.pcAfter) << c.name;
    if (c.pAfter >= 0) {
      EXPECT_EQ(cpu_.P, c.pAfter) << c.name;
    }
  }
}

// --- Undocumented opcodes where the recorded vectors stop --------------------------
// NOP abs, NOP abs,X across a page, and the stores whose byte is ANDed with
// the base's high byte plus one (SHA, SHX, SHY, TAS), within a page and
// across one, where that byte becomes the high byte of the address. X and Y
// are $20 where they index, so $12F0 crosses into page $13 and $1210 does not.

TEST_F(NmosAccesses, UndocumentedOpcodesTheVectorsLeaveOut) {
  const SequenceCase cases[] = {
      {"NOP abs reads its address", {}, {{0x0400, {0x0C, 0x34, 0x12}}, {0x1234, {0x66}}},
       {R(0x0400, 0x0C), R(0x0401, 0x34), R(0x0402, 0x12), R(0x1234, 0x66)}, 0x0403, FlagBit5},
      {"NOP abs,X within a page", {.x = 0x20}, {{0x0400, {0x1C, 0x10, 0x12}}, {0x1230, {0x77}}},
       {R(0x0400, 0x1C), R(0x0401, 0x10), R(0x0402, 0x12), R(0x1230, 0x77)}, 0x0403, FlagBit5},
      {"NOP abs,X across a page reads the base's page first", {.x = 0x20},
       {{0x0400, {0xFC, 0xF0, 0x12}}, {0x1210, {0x11}}, {0x1310, {0x77}}},
       {R(0x0400, 0xFC), R(0x0401, 0xF0), R(0x0402, 0x12), R(0x1210, 0x11), R(0x1310, 0x77)}, 0x0403, FlagBit5},
      {"SHY abs,X within a page stores Y & $13", {.x = 0x20, .y = 0xFF},
       {{0x0400, {0x9C, 0x10, 0x12}}, {0x1230, {0x99}}},
       {R(0x0400, 0x9C), R(0x0401, 0x10), R(0x0402, 0x12), R(0x1230, 0x99), W(0x1230, 0x13)}, 0x0403},
      {"SHY abs,X across a page stores $05 & $13 at $0110", {.x = 0x20, .y = 0x05},
       {{0x0400, {0x9C, 0xF0, 0x12}}, {0x1210, {0x11}}},
       {R(0x0400, 0x9C), R(0x0401, 0xF0), R(0x0402, 0x12), R(0x1210, 0x11), W(0x0110, 0x01)}, 0x0403},
      {"SHX abs,Y within a page stores X & $13", {.x = 0xFF, .y = 0x20},
       {{0x0400, {0x9E, 0x10, 0x12}}, {0x1230, {0x99}}},
       {R(0x0400, 0x9E), R(0x0401, 0x10), R(0x0402, 0x12), R(0x1230, 0x99), W(0x1230, 0x13)}, 0x0403},
      {"SHX abs,Y across a page stores $0E & $13 at $0210", {.x = 0x0E, .y = 0x20},
       {{0x0400, {0x9E, 0xF0, 0x12}}, {0x1210, {0x11}}},
       {R(0x0400, 0x9E), R(0x0401, 0xF0), R(0x0402, 0x12), R(0x1210, 0x11), W(0x0210, 0x02)}, 0x0403},
      {"SHA abs,Y within a page stores A & X & $13", {.a = 0x3C, .x = 0xF5, .y = 0x20},
       {{0x0400, {0x9F, 0x10, 0x12}}, {0x1230, {0x99}}},
       {R(0x0400, 0x9F), R(0x0401, 0x10), R(0x0402, 0x12), R(0x1230, 0x99), W(0x1230, 0x10)}, 0x0403},
      {"SHA abs,Y across a page stores $3C & $F5 & $13 at $1010", {.a = 0x3C, .x = 0xF5, .y = 0x20},
       {{0x0400, {0x9F, 0xF0, 0x12}}, {0x1210, {0x11}}},
       {R(0x0400, 0x9F), R(0x0401, 0xF0), R(0x0402, 0x12), R(0x1210, 0x11), W(0x1010, 0x10)}, 0x0403},
      {"SHA (zp),Y across a page ANDs the pointer's high byte plus one", {.a = 0xFF, .x = 0x0B, .y = 0x20},
       {{0x0400, {0x93, 0x40}}, {0x0040, {0xF0, 0x12}}, {0x1210, {0x11}}},
       {R(0x0400, 0x93), R(0x0401, 0x40), R(0x0040, 0xF0), R(0x0041, 0x12), R(0x1210, 0x11), W(0x0310, 0x03)},
       0x0402},
      {"SHA (zp),Y with the pointer at $FF wraps in page zero", {.a = 0xFF, .x = 0xFF, .y = 0x20},
       {{0x0400, {0x93, 0xFF}}, {0x00FF, {0x10}}, {0x0000, {0x12}}, {0x1230, {0x99}}},
       {R(0x0400, 0x93), R(0x0401, 0xFF), R(0x00FF, 0x10), R(0x0000, 0x12), R(0x1230, 0x99), W(0x1230, 0x13)},
       0x0402},
      {"TAS abs,Y within a page: S = A & X, stores S & $13", {.a = 0x3C, .x = 0xF5, .y = 0x20},
       {{0x0400, {0x9B, 0x10, 0x12}}, {0x1230, {0x99}}},
       {R(0x0400, 0x9B), R(0x0401, 0x10), R(0x0402, 0x12), R(0x1230, 0x99), W(0x1230, 0x10)}, 0x0403, -1, 0x34},
      {"TAS abs,Y across a page stores at $1010", {.a = 0x3C, .x = 0xF5, .y = 0x20},
       {{0x0400, {0x9B, 0xF0, 0x12}}, {0x1210, {0x11}}},
       {R(0x0400, 0x9B), R(0x0401, 0xF0), R(0x0402, 0x12), R(0x1210, 0x11), W(0x1010, 0x10)}, 0x0403, -1, 0x34},
      {"DCP abs,X across a page writes the old value, then the new", {.a = 0x40, .x = 0x20},
       {{0x0400, {0xDF, 0xF0, 0x12}}, {0x1210, {0x11}}, {0x1310, {0x41}}},
       {R(0x0400, 0xDF), R(0x0401, 0xF0), R(0x0402, 0x12), R(0x1210, 0x11), R(0x1310, 0x41), W(0x1310, 0x41),
        W(0x1310, 0x40)},
       0x0403, FlagBit5 | FlagZ | FlagC},
  };
  for (const SequenceCase& c : cases) {
    ClearMemory();
    Load(c.before, c.memory);
    const uint8_t opcode = c.memory[0].bytes[0];
    const int64_t cycles = Step<CpuMode::Nmos>();
    EXPECT_EQ(LoggingBus::log, c.accesses) << c.name;
    EXPECT_EQ(cycles, int64_t(c.accesses.size())) << c.name;
    ExpectAccessTimes(NmosCycleTable[opcode], c.name);
    EXPECT_EQ(cpu_.PC, c.pcAfter) << c.name;
    if (c.pAfter >= 0) {
      EXPECT_EQ(cpu_.P, c.pAfter) << c.name;
    }
    EXPECT_EQ(cpu_.S, c.sAfter >= 0 ? c.sAfter : 0xFD) << c.name;
  }
}

// --- Decimal arithmetic ---------------------------------------------------------
// A model in decimal digits: the low digits add or subtract first, the
// chip's N and V of ADC come from the high digits' sum before it is brought
// back into 0..9, read as a signed four-bit number; its Z from the binary
// sum. SBC's flags are the binary subtraction's.

uint8_t Bcd(int n) { return uint8_t((n / 10) << 4 | n % 10); }

int SignedDigit(int digit) { return digit >= 8 ? digit - 16 : digit; }

struct DecimalOutcome {
  uint8_t a;
  uint8_t flags;  // N, V, Z and C
};

uint8_t Flags(bool n, bool v, bool z, bool c) {
  return (n ? FlagN : 0) | (v ? FlagV : 0) | (z ? FlagZ : 0) | (c ? FlagC : 0);
}

DecimalOutcome AdcModel(int a, int b, int carry) {
  const int lowCarry = a % 10 + b % 10 + carry > 9;
  const int signedHigh = SignedDigit(a / 10) + SignedDigit(b / 10) + lowCarry;
  const bool zero = uint8_t(Bcd(a) + Bcd(b) + carry) == 0;
  const int total = a + b + carry;
  return {Bcd(total % 100), Flags(signedHigh & 8, signedHigh < -8 || signedHigh > 7, zero, total > 99)};
}

DecimalOutcome SbcModel(int a, int b, int carry) {
  const int borrow = 1 - carry;
  const uint8_t binary = uint8_t(Bcd(a) - Bcd(b) - borrow);
  const int signedDifference = int8_t(Bcd(a)) - int8_t(Bcd(b)) - borrow;
  const int difference = a - b - borrow;
  return {Bcd((difference + 100) % 100), Flags(binary & 0x80, signedDifference < -128 || signedDifference > 127,
                                               binary == 0, difference >= 0)};
}

class NmosDecimal : public CoreOnLoggingBus, public testing::WithParamInterface<int> {};

TEST_P(NmosDecimal, EveryPairOfBcdBytesWithEitherCarry) {
  const uint8_t opcode = uint8_t(GetParam());  // ADC # or SBC #
  int mismatches = 0;
  std::string shown;
  for (int a = 0; a < 100; ++a) {
    for (int b = 0; b < 100; ++b) {
      for (int carry = 0; carry < 2; ++carry) {
        // N, V and Z start set or clear, against whatever they become.
        const uint8_t stale = (a + b) & 1 ? FlagN | FlagV | FlagZ : 0;
        Load({.a = Bcd(a), .p = uint8_t(FlagBit5 | FlagD | stale | carry)}, {{0x0400, {opcode, Bcd(b)}}});
        Step<CpuMode::Nmos>();
        const DecimalOutcome expected = opcode == 0x69 ? AdcModel(a, b, carry) : SbcModel(a, b, carry);
        if (cpu_.A == expected.a && cpu_.P == (FlagBit5 | FlagD | expected.flags)) continue;
        if (++mismatches <= 8) {
          char line[96];
          std::snprintf(line, sizeof line, "%02d %s %02d C=%d: A=%02X P=%02X, expected A=%02X P=%02X\n", a,
                        opcode == 0x69 ? "+" : "-", b, carry, unsigned(cpu_.A), unsigned(cpu_.P),
                        unsigned(expected.a), unsigned(FlagBit5 | FlagD | expected.flags));
          shown += line;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << shown;
}

INSTANTIATE_TEST_SUITE_P(AdcAndSbc, NmosDecimal, testing::Values(0x69, 0xE9),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 0x69 ? "Adc" : "Sbc");
                         });

// --- The design's mode on the same bus --------------------------------------------

using DesignMode = CoreOnLoggingBus;

TEST_F(DesignMode, MakesNoneOfTheChipsExtraAccesses) {
  struct DesignCase {
    const char* name;
    std::vector<uint8_t> code;
    size_t writes;
  };
  const DesignCase cases[] = {
      {"NOP", {0xEA}, 0},           {"PHA", {0x48}, 1},
      {"PLA", {0x68}, 0},           {"INC zp", {0xE6, 0x80}, 1},
      {"ASL abs,X", {0x1E, 0xF0, 0x12}, 1}, {"STA abs,X", {0x9D, 0xF0, 0x12}, 1},
      {"BNE taken", {0xD0, 0x10}, 0}, {"JSR", {0x20, 0x00, 0x30}, 2},
      {"RTS", {0x60}, 0},
  };
  for (const DesignCase& c : cases) {
    ClearMemory();
    Load({.x = 0x20}, {{0x0400, c.code}});
    const int64_t cycles = Step<CpuMode::Design>();
    EXPECT_LT(LoggingBus::log.size(), size_t(cycles)) << c.name;
    EXPECT_EQ(Writes(), c.writes) << c.name;
  }
}

}  // namespace
