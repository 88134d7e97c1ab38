// The core in the NMOS chip's mode against single-step vectors recorded from
// the chip: a thousand for each opcode it runs, documented or not. Each
// vector is one instruction on a flat RAM; the core must end with the
// vector's registers and RAM, make the vector's bus cycles in order
// (address, value, read or write), and charge one cycle for each of them.
//
// The data's README (testdata/harte-6502) gives the layout and what it
// leaves out: the opcodes that halt the chip, NOP abs, and the page-crossing
// vectors of NOP abs,X, SHA, SHX, SHY and TAS, which core_nmos_test.cpp and
// the programs check instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core.h"
#include "cpu.h"
#include "logging_bus.h"

namespace {

const std::string VectorDir = std::string(QUAVOX_TESTDATA_DIR) + "/harte-6502/";

struct Cell {
  uint16_t address;
  uint8_t value;
};

struct Machine {
  uint16_t pc;
  uint8_t s, a, x, y, p;
  std::vector<Cell> ram;
};

struct Vector {
  std::string name;
  Machine initial, final;
  std::vector<Access> cycles;
};

// Reads the file's vectors in order; false when the file ends inside one.
class VectorReader {
 public:
  explicit VectorReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  bool AtEnd() const { return at_ == bytes_.size(); }

  bool Next(Vector& vector) {
    if (!Has(10)) return false;
    const char* name = reinterpret_cast<const char*>(&bytes_[at_]);
    vector.name.assign(name, strnlen(name, 10));
    at_ += 10;
    if (!ReadMachine(vector.initial) || !ReadMachine(vector.final) || !Has(1)) return false;
    const size_t count = bytes_[at_++];
    if (!Has(4 * count)) return false;
    vector.cycles.clear();
    for (size_t i = 0; i < count; ++i, at_ += 4)
      vector.cycles.push_back({bytes_[at_ + 3] == 'w', Word(at_), bytes_[at_ + 2]});
    return true;
  }

 private:
  bool Has(size_t n) const { return bytes_.size() - at_ >= n; }
  uint16_t Word(size_t at) const { return uint16_t(bytes_[at] << 8 | bytes_[at + 1]); }

  bool ReadMachine(Machine& machine) {
    if (!Has(8)) return false;
    machine.pc = Word(at_);
    machine.s = bytes_[at_ + 2];
    machine.a = bytes_[at_ + 3];
    machine.x = bytes_[at_ + 4];
    machine.y = bytes_[at_ + 5];
    machine.p = bytes_[at_ + 6];
    const size_t count = bytes_[at_ + 7];
    at_ += 8;
    if (!Has(3 * count)) return false;
    machine.ram.clear();
    for (size_t i = 0; i < count; ++i, at_ += 3) machine.ram.push_back({Word(at_), bytes_[at_ + 2]});
    return true;
  }

  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

std::string Hex(unsigned value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string Registers(uint16_t pc, uint8_t s, uint8_t a, uint8_t x, uint8_t y, uint8_t p) {
  return "PC=" + Hex(pc, 4) + " S=" + Hex(s, 2) + " A=" + Hex(a, 2) + " X=" + Hex(x, 2) + " Y=" + Hex(y, 2) +
         " P=" + Hex(p, 2);
}

std::string Cycles(const std::vector<Access>& accesses) {
  std::string text;
  for (const Access& access : accesses)
    text += std::string(" ") + (access.write ? "W" : "R") + Hex(access.address, 4) + "=" + Hex(access.value, 2);
  return text;
}

// Runs one vector; returns what differs, empty when nothing does.
std::string Mismatch(const Vector& vector) {
  for (const Cell& cell : vector.initial.ram) LoggingBus::memory[cell.address] = cell.value;
  M6502 cpu{};
  cpu.PC = vector.initial.pc;
  cpu.S = vector.initial.s;
  cpu.A = vector.initial.a;
  cpu.X = vector.initial.x;
  cpu.Y = vector.initial.y;
  cpu.P = vector.initial.p;
  LoggingBus::log.clear();
  LoggingBus::countAt.clear();
  StepOn<LoggingBus, CpuMode::Nmos>(cpu);
  const int64_t charged = -cpu.CycleCount;

  std::string differences;
  const Machine& want = vector.final;
  const std::string got = Registers(cpu.PC, cpu.S, cpu.A, cpu.X, cpu.Y, cpu.P);
  const std::string expected = Registers(want.pc, want.s, want.a, want.x, want.y, want.p);
  if (got != expected) differences += "\n  registers " + got + ", expected " + expected;
  for (const Cell& cell : want.ram)
    if (LoggingBus::memory[cell.address] != cell.value)
      differences += "\n  $" + Hex(cell.address, 4) + " = $" + Hex(LoggingBus::memory[cell.address], 2) +
                     ", expected $" + Hex(cell.value, 2);
  if (LoggingBus::log != vector.cycles)
    differences += "\n  bus" + Cycles(LoggingBus::log) + "\n  expected" + Cycles(vector.cycles);
  if (charged != int64_t(vector.cycles.size()))
    differences += "\n  charged " + std::to_string(charged) + " cycles for " +
                   std::to_string(vector.cycles.size()) + " accesses";

  // Back to zero, so that the next vector finds only its own bytes.
  for (const Cell& cell : vector.initial.ram) LoggingBus::memory[cell.address] = 0;
  for (const Access& access : LoggingBus::log) LoggingBus::memory[access.address] = 0;
  return differences;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The opcodes the data leaves out whole: the 12 that halt the chip, and
// NOP abs ($0C).
bool LeftOut(int opcode) {
  for (int out : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2, 0x0C})
    if (opcode == out) return true;
  return false;
}

TEST(NmosVectors, EveryOpcodeMatchesTheChipCycleByCycle) {
  std::memset(LoggingBus::memory, 0, sizeof LoggingBus::memory);
  int files = 0;
  long vectors = 0;
  for (int opcode = 0; opcode < 256; ++opcode) {
    const std::string file = Hex(opcode, 2);
    std::string lower = file;
    for (char& c : lower) c = char(std::tolower(c));
    const std::vector<uint8_t> bytes = ReadFile(VectorDir + lower + ".bin");
    if (LeftOut(opcode)) {
      EXPECT_TRUE(bytes.empty()) << lower << ".bin: vectors of an opcode the data should leave out";
      continue;
    }
    ASSERT_FALSE(bytes.empty()) << "no vectors in " << VectorDir << lower << ".bin";
    files++;
    VectorReader reader(bytes);
    Vector vector;
    int inFile = 0, failed = 0;
    std::string shown;
    while (!reader.AtEnd()) {
      ASSERT_TRUE(reader.Next(vector)) << lower << ".bin ends inside a vector, after " << inFile;
      inFile++;
      const std::string differences = Mismatch(vector);
      if (differences.empty()) continue;
      if (++failed <= 3) shown += lower + ".bin, vector \"" + vector.name + "\":" + differences + "\n";
    }
    vectors += inFile;
    // The data keeps at least the vectors that cross no page of every opcode.
    EXPECT_GE(inFile, 400) << lower << ".bin";
    EXPECT_EQ(failed, 0) << "$" << file << ": " << failed << " of " << inFile << " vectors differ\n" << shown;
  }
  EXPECT_EQ(files, 243);
  std::printf("%d files, %ld vectors\n", files, vectors);
}

}  // namespace
