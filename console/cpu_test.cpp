// The player's core (StepCpu on the console bus), one instruction at a time:
// tiny programs placed in MemoryImage, with the registers, the bytes written
// and the cycles checked after each step.
#include "cpu.h"
#include "step.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

#include "console.h"
#include "fatal.h"

namespace {

// The 105 opcodes without an implementation, by the rule that defines them:
// every low digit 3, 7, B or F; every low digit 2 but A2; and a fixed list.
bool IsUnimplemented(int opcode) {
  const int low = opcode & 0x0F;
  if (low == 0x3 || low == 0x7 || low == 0xB || low == 0xF) return true;
  if (low == 0x2) return opcode != 0xA2;
  for (int listed : {0x04, 0x0C, 0x14, 0x1A, 0x1C, 0x34, 0x3A, 0x3C, 0x44, 0x54, 0x5A, 0x5C, 0x64,
                     0x74, 0x7A, 0x7C, 0x80, 0x89, 0x9C, 0x9E, 0xD4, 0xDA, 0xDC, 0xF4, 0xFA, 0xFC}) {
    if (opcode == listed) return true;
  }
  return false;
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(MemoryImage, 0, sizeof MemoryImage);
    Cpu.CyclePeriod = 0;
    ResetCpu(Cpu);
  }

  // Puts the program at `at` and starts there, registers as the reset left them.
  void Load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    uint16_t address = at;
    for (uint8_t b : bytes) MemoryImage[address++] = b;
    Cpu.PC = at;
  }

  // One step; returns the cycles it cost.
  int64_t Step() {
    const int64_t before = Cpu.CycleCount;
    StepCpu(Cpu);
    return before - Cpu.CycleCount;
  }

  static constexpr uint16_t Code = 0x1000;
};

TEST_F(CoreTest, ResetLoadsTheVectorAndTheFixedState) {
  for (int64_t period : {int64_t{0}, int64_t{-1234}, int64_t{1} << 40}) {
    MemoryImage[0xFFFC] = 0x00;
    MemoryImage[0xFFFD] = 0xF0;
    Cpu.A = Cpu.X = Cpu.Y = 0x55;
    Cpu.P = 0xFF;
    Cpu.S = 0x10;
    Cpu.CyclePeriod = period;
    ResetCpu(Cpu);
    EXPECT_EQ(Cpu.PC, 0xF000);
    EXPECT_EQ(Cpu.A, 0);
    EXPECT_EQ(Cpu.X, 0);
    EXPECT_EQ(Cpu.Y, 0);
    EXPECT_EQ(Cpu.S, 0xFF);
    EXPECT_EQ(Cpu.P, 0x22);  // bit 5 and Z; I is clear
    EXPECT_EQ(Cpu.CycleCount, period);
  }
}

TEST_F(CoreTest, ProgramCounterWrapsAtTheTop) {
  // LDA #imm at 0xFFFF takes its operand from 0x0000.
  MemoryImage[0x0000] = 0x42;
  Load(0xFFFF, {0xA9});
  EXPECT_EQ(Step(), 2);
  EXPECT_EQ(Cpu.A, 0x42);
  EXPECT_EQ(Cpu.PC, 0x0001);

  // JMP abs at 0xFFFE: low byte at 0xFFFF, high byte at 0x0000.
  MemoryImage[0x0000] = 0x12;
  Load(0xFFFE, {0x4C, 0x34});
  Step();
  EXPECT_EQ(Cpu.PC, 0x1234);

  // A taken branch forward from the top of memory lands in page zero.
  Cpu.P = 0x22;  // Z set
  MemoryImage[0x0000] = 0x05;
  Load(0xFFFF, {0xF0});  // BEQ +5, offset at 0x0000
  EXPECT_EQ(Step(), 3);
  EXPECT_EQ(Cpu.PC, 0x0006);
}

TEST_F(CoreTest, CostsOfOneInstructionEach) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint8_t x, y;
    int64_t cycles;
  };
  // Pointers for the indirect forms: (0x90) -> 0x12F0, so that indexing by
  // 0x20 crosses a page; no page crossing ever costs a cycle.
  const Case cases[] = {
      {"NOP", {0xEA}, 0, 0, 2},
      {"LDA #", {0xA9, 0x01}, 0, 0, 2},
      {"LDA zp", {0xA5, 0x80}, 0, 0, 3},
      {"LDA zp,X", {0xB5, 0x80}, 1, 0, 4},
      {"LDA abs", {0xAD, 0x00, 0x12}, 0, 0, 4},
      {"LDA abs,X", {0xBD, 0x00, 0x12}, 0x01, 0, 4},
      {"LDA abs,X crossing", {0xBD, 0xF0, 0x12}, 0x20, 0, 4},
      {"LDA abs,Y crossing", {0xB9, 0xF0, 0x12}, 0, 0x20, 4},
      {"LDY abs,X crossing", {0xBC, 0xF0, 0x12}, 0x20, 0, 4},
      {"ORA abs,X", {0x1D, 0x00, 0x12}, 0x01, 0, 5},
      {"ORA abs,X crossing", {0x1D, 0xF0, 0x12}, 0x20, 0, 5},
      {"AND abs,X", {0x3D, 0x00, 0x12}, 0, 0, 5},
      {"EOR abs,X", {0x5D, 0x00, 0x12}, 0, 0, 5},
      {"ADC abs,X", {0x7D, 0x00, 0x12}, 0, 0, 5},
      {"CMP abs,X", {0xDD, 0x00, 0x12}, 0, 0, 5},
      {"SBC abs,X", {0xFD, 0x00, 0x12}, 0, 0, 5},
      {"ORA abs,Y", {0x19, 0xF0, 0x12}, 0, 0x20, 4},
      {"LDA (zp,X)", {0xA1, 0x8E}, 0x02, 0, 6},
      {"LDA (zp),Y crossing", {0xB1, 0x90}, 0, 0x20, 5},
      {"STA (zp),Y", {0x91, 0x92}, 0, 0, 6},
      {"STA zp", {0x85, 0x80}, 0, 0, 3},
      {"STA abs", {0x8D, 0x80, 0x00}, 0, 0, 4},
      {"STA abs,X", {0x9D, 0x80, 0x00}, 0, 0, 5},
      {"STA abs,Y", {0x99, 0x80, 0x00}, 0, 0, 5},
      {"ASL A", {0x0A}, 0, 0, 2},
      {"INC zp", {0xE6, 0x80}, 0, 0, 5},
      {"INC abs,X", {0xFE, 0x80, 0x00}, 0, 0, 7},
      {"JMP abs", {0x4C, 0x00, 0x20}, 0, 0, 3},
      {"JMP (abs)", {0x6C, 0x00, 0x12}, 0, 0, 5},
      {"JSR", {0x20, 0x00, 0x20}, 0, 0, 6},
      {"RTS", {0x60}, 0, 0, 6},
      {"RTI", {0x40}, 0, 0, 6},
      {"BRK", {0x00}, 0, 0, 7},
      {"PHA", {0x48}, 0, 0, 3},
      {"PHP", {0x08}, 0, 0, 3},
      {"PLA", {0x68}, 0, 0, 4},
      {"PLP", {0x28}, 0, 0, 4},
      {"BIT abs", {0x2C, 0x00, 0x12}, 0, 0, 4},
  };
  for (const Case& c : cases) {
    SetUp();
    MemoryImage[0x90] = 0xF0;
    MemoryImage[0x91] = 0x12;
    MemoryImage[0x92] = 0x80;
    MemoryImage[0x93] = 0x00;
    uint16_t address = Code;
    for (uint8_t b : c.bytes) MemoryImage[address++] = b;
    Cpu.PC = Code;
    Cpu.X = c.x;
    Cpu.Y = c.y;
    EXPECT_EQ(Step(), c.cycles) << c.what;
    EXPECT_EQ(CycleTable[c.bytes[0]], c.cycles) << c.what;
  }
}

TEST_F(CoreTest, ZnFlagTableMarksZeroAndNegative) {
  for (int v = 0; v < 256; v++) {
    const uint8_t expected = v == 0 ? FlagZ : v >= 0x80 ? FlagN : 0;
    ASSERT_EQ(ZnFlagTable[v], expected) << v;
  }
}

TEST_F(CoreTest, IndexedAddressesWrapAsTheModeSays) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint8_t x, y;
    uint16_t source;
  };
  const Case cases[] = {
      {"LDA 0x80,X stays in page zero", {0xB5, 0x80}, 0x90, 0, 0x0010},
      {"LDX 0xF0,Y stays in page zero", {0xB6, 0xF0}, 0, 0x20, 0x0010},
      {"LDY 0xFF,X stays in page zero", {0xB4, 0xFF}, 0x01, 0, 0x0000},
      {"LDA 0xFFFF,X wraps the address space", {0xBD, 0xFF, 0xFF}, 0x02, 0, 0x0001},
      {"LDA 0xFFF0,Y wraps the address space", {0xB9, 0xF0, 0xFF}, 0, 0x20, 0x0010},
  };
  for (const Case& c : cases) {
    SetUp();
    MemoryImage[c.source] = 0x5A;
    uint16_t address = Code;
    for (uint8_t b : c.bytes) MemoryImage[address++] = b;
    Cpu.PC = Code;
    Cpu.X = c.x;
    Cpu.Y = c.y;
    Step();
    const uint8_t loaded = c.bytes[0] == 0xB6 ? Cpu.X : c.bytes[0] == 0xB4 ? Cpu.Y : Cpu.A;
    EXPECT_EQ(loaded, 0x5A) << c.what;
  }
}

TEST_F(CoreTest, IndirectPointersTakeTheirHighByteFromTheNextAddress) {
  struct Case {
    const char* what;
    uint8_t opcode, operand, x, y;
    uint16_t pointer;  // where the pointer's low byte is read
    uint16_t target;   // the byte loaded
  };
  const Case cases[] = {
      {"LDA (0xFF,X) X=0", 0xA1, 0xFF, 0x00, 0, 0x00FF, 0x3412},
      {"LDA (0x80,X) X=0x7F", 0xA1, 0x80, 0x7F, 0, 0x00FF, 0x3412},
      {"LDA (0xF0,X) X=0x20 wraps q", 0xA1, 0xF0, 0x20, 0, 0x0010, 0x3412},
      {"LDA (0xFF),Y Y=0", 0xB1, 0xFF, 0, 0x00, 0x00FF, 0x3412},
      {"LDA (0xFF),Y Y=0x10", 0xB1, 0xFF, 0, 0x10, 0x00FF, 0x3422},
      {"LDA (0x84),Y wraps the sum", 0xB1, 0x84, 0, 0x10, 0x0084, 0x0008},
  };
  for (const Case& c : cases) {
    SetUp();
    // A decoy pointer in 0x0000 catches a high byte wrongly wrapped in page zero.
    MemoryImage[0x0000] = 0x77;
    const uint16_t base = uint16_t(c.target - c.y);
    MemoryImage[c.pointer] = base & 0xFF;
    MemoryImage[uint16_t(c.pointer + 1)] = base >> 8;
    MemoryImage[c.target] = 0xC3;
    Load(Code, {c.opcode, c.operand});
    Cpu.X = c.x;
    Cpu.Y = c.y;
    Step();
    EXPECT_EQ(Cpu.A, 0xC3) << c.what;
    EXPECT_EQ(Cpu.P & (FlagN | FlagZ), FlagN) << c.what;
  }
}

TEST_F(CoreTest, IndirectStoreUsesTheSamePointerRule) {
  // STA (0xFF),Y with the pointer split across 0x00FF and 0x0100.
  MemoryImage[0x00FF] = 0x80;
  MemoryImage[0x0100] = 0x00;
  MemoryImage[0x0000] = 0x01;  // decoy high byte
  Load(Code, {0x91, 0xFF});
  Cpu.A = 0x99;
  Cpu.Y = 0x05;
  Step();
  EXPECT_EQ(MemoryImage[0x0085], 0x99);
}

TEST_F(CoreTest, JmpIndirectStaysInThePointersPage) {
  MemoryImage[0x12FF] = 0x34;
  MemoryImage[0x1200] = 0x56;
  MemoryImage[0x1300] = 0x99;  // what a carry into the high byte would read
  Load(Code, {0x6C, 0xFF, 0x12});
  EXPECT_EQ(Step(), 5);
  EXPECT_EQ(Cpu.PC, 0x5634);

  MemoryImage[0x1280] = 0x78;
  MemoryImage[0x1281] = 0x9A;
  Load(Code, {0x6C, 0x80, 0x12});
  Step();
  EXPECT_EQ(Cpu.PC, 0x9A78);
}

TEST_F(CoreTest, JsrPushesTheAddressOfItsLastByteAndRtsReturnsPastIt) {
  MemoryImage[0x2000] = 0x60;  // RTS
  Load(0x1000, {0x20, 0x00, 0x20});
  EXPECT_EQ(Step(), 6);
  EXPECT_EQ(Cpu.PC, 0x2000);
  EXPECT_EQ(Cpu.S, 0xFD);
  EXPECT_EQ(MemoryImage[0x01FF], 0x10);
  EXPECT_EQ(MemoryImage[0x01FE], 0x02);
  EXPECT_EQ(Step(), 6);
  EXPECT_EQ(Cpu.PC, 0x1003);
  EXPECT_EQ(Cpu.S, 0xFF);
}

TEST_F(CoreTest, StackPointerWrapsInsideItsPage) {
  // JSR at S = 0x00 writes 0x0100 and then 0x01FF.
  Load(0x1234, {0x20, 0x00, 0x20});
  Cpu.S = 0x00;
  Step();
  EXPECT_EQ(MemoryImage[0x0100], 0x12);
  EXPECT_EQ(MemoryImage[0x01FF], 0x36);
  EXPECT_EQ(Cpu.S, 0xFE);

  // RTS from S = 0xFF pulls 0x0100 and 0x0101.
  MemoryImage[0x0100] = 0x55;
  MemoryImage[0x0101] = 0x44;
  Load(Code, {0x60});
  Cpu.S = 0xFF;
  Step();
  EXPECT_EQ(Cpu.PC, 0x4456);
  EXPECT_EQ(Cpu.S, 0x01);
}

TEST_F(CoreTest, PhaAndPlaAtTheEdgesOfTheStack) {
  Load(Code, {0x48, 0x68});
  Cpu.A = 0x80;
  Cpu.S = 0x00;
  Step();  // PHA
  EXPECT_EQ(MemoryImage[0x0100], 0x80);
  EXPECT_EQ(Cpu.S, 0xFF);
  Cpu.A = 0x00;
  Cpu.P = 0x22;
  Step();  // PLA pulls from 0x0100
  EXPECT_EQ(Cpu.A, 0x80);
  EXPECT_EQ(Cpu.S, 0x00);
  EXPECT_EQ(Cpu.P, 0xA0);  // N from the value, Z cleared
}

TEST_F(CoreTest, BrkPushesBitFourButLeavesItClearInP) {
  MemoryImage[0xFFFE] = 0x00;
  MemoryImage[0xFFFF] = 0x30;
  Load(0x1000, {0x00, 0xEA});
  Cpu.P = 0x2B;  // bit 5, D, C, Z
  EXPECT_EQ(Step(), 7);
  EXPECT_EQ(MemoryImage[0x01FF], 0x10);
  EXPECT_EQ(MemoryImage[0x01FE], 0x02);
  EXPECT_EQ(MemoryImage[0x01FD], 0x3B);
  EXPECT_EQ(Cpu.S, 0xFC);
  EXPECT_EQ(Cpu.P, 0x27);  // I set, D cleared, bit 4 still clear
  EXPECT_EQ(Cpu.PC, 0x3000);

  // RTI brings back the pushed P as pulled (bit 4 set) and returns past the
  // skipped byte, without the + 1 of RTS.
  MemoryImage[0x3000] = 0x40;
  EXPECT_EQ(Step(), 6);
  EXPECT_EQ(Cpu.P, 0x3B);
  EXPECT_EQ(Cpu.PC, 0x1002);
  EXPECT_EQ(Cpu.S, 0xFF);
}

TEST_F(CoreTest, StatusPullsForceTheirBits) {
  struct Case {
    uint8_t opcode;  // PLP or RTI
    uint8_t pulled, p;
  };
  const Case cases[] = {
      {0x28, 0x00, 0x30}, {0x28, 0xFF, 0xFF}, {0x28, 0xC3, 0xF3},
      {0x40, 0x00, 0x20}, {0x40, 0xFF, 0xFF}, {0x40, 0xC3, 0xE3}, {0x40, 0x10, 0x30},
  };
  for (const Case& c : cases) {
    SetUp();
    MemoryImage[0x01FD] = c.pulled;  // P for both; RTI then pulls 0x0000 as PC
    Load(Code, {c.opcode});
    Cpu.S = 0xFC;
    Step();
    EXPECT_EQ(Cpu.P, c.p) << std::hex << int(c.opcode) << " pulling " << int(c.pulled);
  }
}

TEST_F(CoreTest, PhpPushesPAsHeld) {
  // Right after the reset: 0x22, bit 4 clear.
  Load(Code, {0x08, 0x28, 0x08});
  Step();
  EXPECT_EQ(MemoryImage[0x01FF], 0x22);
  // After any PLP, bits 4 and 5 are set in what PHP pushes.
  MemoryImage[0x01FF] = 0x00;
  Cpu.S = 0xFE;
  Step();  // PLP pulls 0x00
  Step();  // PHP
  EXPECT_EQ(MemoryImage[0x01FF], 0x30);
}

TEST_F(CoreTest, BranchesTestTheirFlagAndCostOneMoreWhenTaken) {
  struct Branch {
    uint8_t opcode, flag;
    bool takenWhenSet;
  };
  const Branch branches[] = {
      {0x10, FlagN, false}, {0x30, FlagN, true}, {0x50, FlagV, false}, {0x70, FlagV, true},
      {0x90, FlagC, false}, {0xB0, FlagC, true}, {0xD0, FlagZ, false}, {0xF0, FlagZ, true},
  };
  for (const Branch& b : branches) {
    for (bool set : {false, true}) {
      // 0x10F0 + 2 + 0x20 crosses into the next page: still one extra cycle.
      SetUp();
      Load(0x10F0, {b.opcode, 0x20});
      Cpu.P = 0x20 | (set ? b.flag : 0);
      const bool taken = set == b.takenWhenSet;
      EXPECT_EQ(Step(), taken ? 3 : 2) << std::hex << int(b.opcode) << " set=" << set;
      EXPECT_EQ(Cpu.PC, taken ? 0x1112 : 0x10F2) << std::hex << int(b.opcode) << " set=" << set;
      EXPECT_EQ(Cpu.P, 0x20 | (set ? b.flag : 0));
    }
  }
}

TEST_F(CoreTest, BranchOffsetsAreSignedFromTheNextInstruction) {
  // Offset 0xFE: the branch jumps to itself, 3 cycles every time.
  Cpu.P = 0x20;  // Z clear: BNE taken
  Load(0x1000, {0xD0, 0xFE});
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(Step(), 3);
    EXPECT_EQ(Cpu.PC, 0x1000);
  }
  // Offset 0x80 goes back 126 bytes from the branch's own address.
  Load(0x1100, {0xD0, 0x80});
  Step();
  EXPECT_EQ(Cpu.PC, 0x1100 - 126);
  // Offset 0x7F, the farthest forward.
  Load(0x1100, {0xD0, 0x7F});
  Step();
  EXPECT_EQ(Cpu.PC, 0x1102 + 0x7F);
}

TEST_F(CoreTest, IncOnWsyncWritesOnce) {
  // INC 0x02 reads 0 and writes 1 once: one move to the next line, from
  // E = 5 to 76. A write of the old value as well would reach 152.
  Load(Code, {0xE6, 0x02});
  Step();
  EXPECT_EQ(-Cpu.CycleCount, 76);
  EXPECT_EQ(MemoryImage[0x02], 0);
  // DEC abs,X and ASL on WSYNC's mirror at 0x42 act the same way.
  Load(Code, {0xDE, 0x40, 0x00, 0x0E, 0x42, 0x00});
  Cpu.X = 0x02;
  Step();
  EXPECT_EQ(-Cpu.CycleCount, 152);
  Step();
  EXPECT_EQ(-Cpu.CycleCount, 228);
}

TEST_F(CoreTest, ReadModifyWriteRefusedOncePerInstruction) {
  MemoryImage[0x0300] = 0x41;
  Load(Code, {0xEE, 0x00, 0x03});  // INC 0x0300
  ::testing::internal::CaptureStdout();
  Step();
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Illegal write @ 0x300\n");
  EXPECT_EQ(MemoryImage[0x0300], 0x41);
  EXPECT_EQ(Cpu.P & (FlagN | FlagZ), 0);  // the flags of the refused result still apply
  EXPECT_EQ(Cpu.PC, Code + 3);
}

TEST_F(CoreTest, ShiftCompareAndBitFlags) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint8_t a, x, p;
    uint8_t memory;           // at 0x80
    uint8_t a_after, p_after, memory_after;
  };
  const Case cases[] = {
      {"LSR A of 1", {0x4A}, 0x01, 0, 0xA0, 0, 0x00, 0x23, 0},
      {"ROR A of 1 with C", {0x6A}, 0x01, 0, 0x21, 0, 0x80, 0xA1, 0},
      {"ASL A of 0x80", {0x0A}, 0x80, 0, 0xA0, 0, 0x00, 0x23, 0},
      {"ROL A of 0x40 with C", {0x2A}, 0x40, 0, 0x21, 0, 0x81, 0xA0, 0},
      {"ROL zp keeps V", {0x26, 0x80}, 0, 0, 0x60, 0x80, 0x00, 0x63, 0x00},
      {"ROR zp", {0x66, 0x80}, 0, 0, 0x20, 0x02, 0x00, 0x20, 0x01},
      {"LSR zp", {0x46, 0x80}, 0, 0, 0xE0, 0xFF, 0x00, 0x61, 0x7F},
      {"CMP equal", {0xC9, 0x42}, 0x42, 0, 0xA0, 0, 0x42, 0x23, 0},
      {"CMP less", {0xC9, 0x43}, 0x42, 0, 0x21, 0, 0x42, 0xA0, 0},
      {"CMP greater, V kept", {0xC9, 0x01}, 0x80, 0, 0x60, 0, 0x80, 0x61, 0},
      {"CMP ignores D", {0xC9, 0x10}, 0x09, 0, 0x28, 0, 0x09, 0xA8, 0},
      {"CPX 0x10 with X=0x0F", {0xE0, 0x10}, 0, 0x0F, 0x20, 0, 0, 0xA0, 0},
      {"CPX zp", {0xE4, 0x80}, 0, 0x80, 0x20, 0x80, 0, 0x23, 0x80},
      {"BIT A=0, 0xC0", {0x24, 0x80}, 0x00, 0, 0x20, 0xC0, 0x00, 0xE2, 0xC0},
      {"BIT clears N V Z", {0x24, 0x80}, 0x01, 0, 0xE3, 0x01, 0x01, 0x21, 0x01},
      {"INC zp to 0x80 keeps C and V", {0xE6, 0x80}, 0, 0, 0x63, 0x7F, 0, 0xE1, 0x80},
      {"DEC zp to 0", {0xC6, 0x80}, 0, 0, 0xA0, 0x01, 0, 0x22, 0x00},
  };
  for (const Case& c : cases) {
    SetUp();
    MemoryImage[0x80] = c.memory;
    uint16_t address = Code;
    for (uint8_t b : c.bytes) MemoryImage[address++] = b;
    Cpu.PC = Code;
    Cpu.A = c.a;
    Cpu.X = c.x;
    Cpu.P = c.p;
    Step();
    EXPECT_EQ(Cpu.A, c.a_after) << c.what;
    EXPECT_EQ(Cpu.P, c.p_after) << c.what;
    EXPECT_EQ(MemoryImage[0x80], c.memory_after) << c.what;
  }
}

TEST_F(CoreTest, TransfersToAndFromTheStackPointer) {
  // TXS with X = 0 leaves Z and N alone.
  Load(Code, {0x9A, 0xBA});
  Cpu.X = 0x00;
  Cpu.P = 0xA0;
  Step();
  EXPECT_EQ(Cpu.S, 0x00);
  EXPECT_EQ(Cpu.P, 0xA0);
  // TSX with S = 0 sets Z and clears N.
  Cpu.X = 0x55;
  Step();
  EXPECT_EQ(Cpu.X, 0x00);
  EXPECT_EQ(Cpu.P, 0x22);
}

TEST_F(CoreTest, FlagInstructionsTouchOneBitEach) {
  struct Case {
    uint8_t opcode, from, to;
  };
  const Case cases[] = {
      {0x18, 0xFF, 0xFE}, {0x38, 0x20, 0x21}, {0x58, 0xFF, 0xFB}, {0x78, 0x20, 0x24},
      {0xB8, 0xFF, 0xBF}, {0xD8, 0xFF, 0xF7}, {0xF8, 0x20, 0x28},
  };
  for (const Case& c : cases) {
    Load(Code, {c.opcode});
    Cpu.P = c.from;
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(Cpu.P, c.to) << std::hex << int(c.opcode);
  }
}

TEST_F(CoreTest, EveryDocumentedOpcodeRunsAndIsCharged) {
  int implemented = 0;
  for (int opcode = 0; opcode < 256; opcode++) {
    if (IsUnimplemented(opcode)) continue;
    implemented++;
    // All-zero operands aim every store at 0x0000 (VSYNC's cell), which the
    // bus accepts, so nothing prints.
    SetUp();
    Load(Code, {uint8_t(opcode), 0x00, 0x00});
    ::testing::internal::CaptureStdout();
    const int64_t cycles = Step();
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << std::hex << opcode;
    // After the reset only Z is set, so some branches are taken: one more.
    const bool branch = (opcode & 0x1F) == 0x10;
    EXPECT_TRUE(cycles == CycleTable[opcode] || (branch && cycles == CycleTable[opcode] + 1))
        << std::hex << opcode << ": " << cycles;
  }
  EXPECT_EQ(implemented, 151);
}

std::string Hex2(int value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", unsigned(value & 0xFF));
  return text;
}

void BadOpcodeHook() { std::fputs("hook ran\n", stderr); }

TEST(BadOpcodeDeathTest, EveryUndocumentedOpcodeEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int unimplemented = 0;
  for (int opcode = 0; opcode < 256; opcode++) {
    if (!IsUnimplemented(opcode)) continue;
    unimplemented++;
    EXPECT_EXIT(
        {
          std::fflush(stdout);
          std::freopen("/dev/null", "w", stdout);  // the message is tested below
          std::memset(MemoryImage, 0, sizeof MemoryImage);
          MemoryImage[0x1000] = uint8_t(opcode);
          MemoryImage[0x1001] = 0xEA;
          ResetCpu(Cpu);
          Cpu.PC = 0x1000;
          SetFatalEndCompletion(BadOpcodeHook);
          StepCpu(Cpu);
          std::fputs("went on\n", stderr);
          std::exit(0);
        },
        // Standard error names the opcode and the address of its fetch,
        // before the recording is completed.
        ::testing::ExitedWithCode(1), "^quavox: opcode \\$" + Hex2(opcode) + " at \\$1000 has no implementation\n" +
                                          "hook ran\n$")
        << std::hex << opcode;
  }
  EXPECT_EQ(unimplemented, 105);
}

TEST(BadOpcodeDeathTest, PrintsItsMessageOnStandardOutputThenNamesTheOpcode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The message goes to standard output; sending it to stderr in the child
  // lets the death test see it, and shows it is flushed before the line on
  // standard error.
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(2, 1);
        OnBadOpcode(0xF2, 0xE0FF);
      },
      ::testing::ExitedWithCode(1),
      "^Boom! - QUAVOX didn't go wrong, but your 6502 code did.. ROFL ;\\)\n"
      "quavox: opcode \\$F2 at \\$E0FF has no implementation\n$");
}

}  // namespace
