// ADC and SBC, binary and decimal, run as ADC #m / SBC #m through StepCpu and
// checked against arithmetic written independently of the core's steps.
#include "cpu.h"
#include "step.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console.h"

namespace {

constexpr uint8_t AdcImmediate = 0x69;
constexpr uint8_t SbcImmediate = 0xE9;

struct Result {
  uint8_t a, p;
};

// Runs one immediate-mode instruction from the given A and P.
Result RunImmediate(uint8_t opcode, uint8_t a, uint8_t m, uint8_t p) {
  MemoryImage[0x1000] = opcode;
  MemoryImage[0x1001] = m;
  Cpu.PC = 0x1000;
  Cpu.A = a;
  Cpu.P = p;
  StepCpu(Cpu);
  return {Cpu.A, Cpu.P};
}

class ArithmeticTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(MemoryImage, 0, sizeof MemoryImage);
    Cpu.CyclePeriod = 0;
    ResetCpu(Cpu);
  }
};

TEST_F(ArithmeticTest, BinaryCases) {
  struct Case {
    const char* what;
    uint8_t opcode, a, m, c;
    uint8_t a_after, p_after;  // P starts as 0x20 | C
  };
  const Case cases[] = {
      {"0x50 + 0x50", AdcImmediate, 0x50, 0x50, 0, 0xA0, 0xE0},
      {"0xFF + 0x01", AdcImmediate, 0xFF, 0x01, 0, 0x00, 0x23},
      {"0x7F + 0x00 + C", AdcImmediate, 0x7F, 0x00, 1, 0x80, 0xE0},
      {"0x00 - 0x01", SbcImmediate, 0x00, 0x01, 1, 0xFF, 0xA0},
      {"0x80 - 0x01", SbcImmediate, 0x80, 0x01, 1, 0x7F, 0x61},
      {"0x50 - 0xB0", SbcImmediate, 0x50, 0xB0, 1, 0xA0, 0xE0},
      {"0x05 - 0x05 - borrow", SbcImmediate, 0x05, 0x05, 0, 0xFF, 0xA0},
      {"0x05 - 0x05", SbcImmediate, 0x05, 0x05, 1, 0x00, 0x23},
  };
  for (const Case& c : cases) {
    const Result r = RunImmediate(c.opcode, c.a, c.m, 0x20 | c.c);
    EXPECT_EQ(r.a, c.a_after) << c.what;
    EXPECT_EQ(r.p, c.p_after) << c.what;
  }
}

// Every operand pair and carry, against signed and unsigned sums; I, D-clear,
// B and bit 5 must pass through untouched.
TEST_F(ArithmeticTest, BinaryAgreesWithSignedAndUnsignedSums) {
  for (int a = 0; a < 256; a++) {
    for (int m = 0; m < 256; m++) {
      for (int c = 0; c < 2; c++) {
        const uint8_t kept = (a & 1) ? 0x34 : 0x20;  // I, B, bit 5, or bit 5 alone
        {
          const Result r = RunImmediate(AdcImmediate, a, m, kept | c);
          const int sum = a + m + c;
          const int signedSum = int8_t(a) + int8_t(m) + c;
          uint8_t p = kept | (sum > 0xFF ? FlagC : 0) | (signedSum < -128 || signedSum > 127 ? FlagV : 0);
          p |= (sum & 0xFF) == 0 ? FlagZ : 0;
          p |= (sum & 0x80) ? FlagN : 0;
          ASSERT_EQ(r.a, sum & 0xFF) << a << " + " << m << " + " << c;
          ASSERT_EQ(r.p, p) << a << " + " << m << " + " << c;
        }
        {
          const Result r = RunImmediate(SbcImmediate, a, m, kept | c);
          const int difference = a - m - (1 - c);
          const int signedDifference = int8_t(a) - int8_t(m) - (1 - c);
          uint8_t p = kept | (difference >= 0 ? FlagC : 0) |
                      (signedDifference < -128 || signedDifference > 127 ? FlagV : 0);
          p |= (difference & 0xFF) == 0 ? FlagZ : 0;
          p |= (difference & 0x80) ? FlagN : 0;
          ASSERT_EQ(r.a, difference & 0xFF) << a << " - " << m << " - " << (1 - c);
          ASSERT_EQ(r.p, p) << a << " - " << m << " - " << (1 - c);
        }
      }
    }
  }
}

int FromBcd(int v) { return (v >> 4) * 10 + (v & 0x0F); }
int ToBcd(int n) { return (n / 10) << 4 | n % 10; }

// All valid decimal operands, both carries, and N, V, Z held at both values:
// the result is the decimal sum or difference modulo 100, C the carry out of
// the hundreds or the absence of a borrow, and nothing else in P changes.
TEST_F(ArithmeticTest, DecimalAgreesWithDecimalArithmetic) {
  for (int x = 0; x < 100; x++) {
    for (int y = 0; y < 100; y++) {
      for (int c = 0; c < 2; c++) {
        const uint8_t a = ToBcd(x), m = ToBcd(y);
        const uint8_t held = ((x + y) & 1) ? (FlagN | FlagV | FlagZ) : 0;
        const uint8_t p = 0x20 | FlagD | held | c;
        {
          const int sum = x + y + c;
          const Result r = RunImmediate(AdcImmediate, a, m, p);
          ASSERT_EQ(FromBcd(r.a), sum % 100) << x << " + " << y << " + " << c;
          ASSERT_EQ(r.p, 0x20 | FlagD | held | (sum >= 100 ? FlagC : 0)) << x << " + " << y << " + " << c;
        }
        {
          const int difference = x - y - (1 - c);
          const Result r = RunImmediate(SbcImmediate, a, m, p);
          ASSERT_EQ(FromBcd(r.a), (difference + 100) % 100) << x << " - " << y << " - " << (1 - c);
          ASSERT_EQ(r.p, 0x20 | FlagD | held | (difference >= 0 ? FlagC : 0))
              << x << " - " << y << " - " << (1 - c);
        }
      }
    }
  }
}

TEST_F(ArithmeticTest, DecimalCases) {
  struct Case {
    const char* what;
    uint8_t opcode, a, m, p;
    uint8_t a_after, p_after;
  };
  const Case cases[] = {
      {"0x09 + 0x01", AdcImmediate, 0x09, 0x01, 0x28, 0x10, 0x28},
      {"0x58 + 0x46 + C", AdcImmediate, 0x58, 0x46, 0x29, 0x05, 0x29},
      {"0x99 + 0x01 leaves Z clear", AdcImmediate, 0x99, 0x01, 0x28, 0x00, 0x29},
      {"0x50 + 0x50", AdcImmediate, 0x50, 0x50, 0x28, 0x00, 0x29},
      {"0x46 - 0x12", SbcImmediate, 0x46, 0x12, 0x29, 0x34, 0x29},
      {"0x40 - 0x13 - borrow", SbcImmediate, 0x40, 0x13, 0x28, 0x26, 0x29},
      {"0x10 - 0x01", SbcImmediate, 0x10, 0x01, 0x29, 0x09, 0x29},
      {"0x00 - 0x01", SbcImmediate, 0x00, 0x01, 0x29, 0x99, 0x28},
      {"0x00 - 0x00 - borrow", SbcImmediate, 0x00, 0x00, 0x28, 0x99, 0x28},
      // Digits above 9 go through the same steps unchecked.
      {"0x00 - 0x0F - borrow", SbcImmediate, 0x00, 0x0F, 0x28, 0x0A, 0x29},
      {"0x0F + 0x01", AdcImmediate, 0x0F, 0x01, 0x28, 0x16, 0x28},
      {"0xFF + 0xFF + C", AdcImmediate, 0xFF, 0xFF, 0x29, 0x55, 0x29},
      {"0xFF - 0xFF", SbcImmediate, 0xFF, 0xFF, 0x29, 0x00, 0x29},
      {"0x1A - 0x0B", SbcImmediate, 0x1A, 0x0B, 0x29, 0x09, 0x29},
      {"0x9A + 0x00", AdcImmediate, 0x9A, 0x00, 0xE8, 0x00, 0xE9},
      {"0xA0 - 0x00: a high digit of 10 is no borrow", SbcImmediate, 0xA0, 0x00, 0x29, 0xA0, 0x29},
      {"0x0C - 0x00: a low digit of 12 is no borrow", SbcImmediate, 0x0C, 0x00, 0x29, 0x0C, 0x29},
      {"0xC0 - 0x20", SbcImmediate, 0xC0, 0x20, 0x29, 0xA0, 0x29},
  };
  for (const Case& c : cases) {
    const Result r = RunImmediate(c.opcode, c.a, c.m, c.p);
    EXPECT_EQ(r.a, c.a_after) << c.what;
    EXPECT_EQ(r.p, c.p_after) << c.what;
  }
}

TEST_F(ArithmeticTest, DecimalModeSelectsOnlyAdcAndSbc) {
  // D chooses the arithmetic of ADC and SBC alone: a shift stays binary.
  MemoryImage[0x1000] = 0x0A;  // ASL A
  Cpu.PC = 0x1000;
  Cpu.A = 0x45;
  Cpu.P = 0x28;
  StepCpu(Cpu);
  EXPECT_EQ(Cpu.A, 0x8A);
  EXPECT_EQ(Cpu.P, 0xA8);
}

}  // namespace
