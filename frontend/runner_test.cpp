// quavox-cpu, run as a separate process on small images written by the test.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exitCode;
  std::string output;  // standard output and standard error together
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

Outcome RunCpu(const std::vector<std::string>& args) {
  std::string command = Quote(QUAVOX_CPU_BIN);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " 2>&1 </dev/null";
  Outcome outcome{-1, ""};
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, n);
  const int status = pclose(pipe);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quavox-cpu-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Image(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  // At 0x0400: counts X down from 3, then traps.
  std::string CountDown() {
    return Image("countdown.bin", {
                                      0xA9, 0x42,        // 0400 LDA #$42
                                      0xA2, 0x03,        // 0402 LDX #3
                                      0xCA,              // 0404 DEX
                                      0xD0, 0xFD,        // 0405 BNE $0404
                                      0x4C, 0x07, 0x04,  // 0407 JMP $0407
                                  });
  }

  fs::path dir_;
};

constexpr const char* UsageStart = "Usage: quavox-cpu IMAGE [--load ADDR] [--pc ADDR] [--max N] [--trace] [--bus flat|console|tia]\n";

TEST_F(RunnerTest, BadArgumentsPrintTheUsage) {
  const std::string image = CountDown();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--trace"},
      {image, "--max"},
      {image, "--max", "12x"},
      {image, "--max", "-1"},
      {image, "--max", ""},
      {image, "--max", "0x"},
      {image, "--max", "99999999999999999999"},
      {image, "--load", "0x10000"},
      {image, "--pc", "65536"},
      {image, "--pc", "0xG0"},
      {image, "--pc", " 12"},
      {image, "--bus"},
      {image, "--bus", "Flat"},
      {image, "--fast"},
      {image, "-x"},
      {image, image},
      {image, "--bus", "console", "--load", "0"},
      {image, "--bus", "tia", "--load", "0"},
  };
  for (const auto& args : cases) {
    const Outcome outcome = RunCpu(args);
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "] ";
    EXPECT_EQ(outcome.exitCode, 2) << shown;
    EXPECT_EQ(outcome.output.rfind(UsageStart, 0), 0u) << shown << "\n" << outcome.output;
  }
}

TEST_F(RunnerTest, RunsToATrapAndPrintsTheFinalState) {
  const std::string image = CountDown();
  // LDA, LDX, three DEX and BNE (two taken), JMP: 9 instructions,
  // 2 + 2 + 3 * 2 + 2 * 3 + 2 + 3 = 21 cycles. The trap runs once.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{image, "--load", "0x400", "--pc", "0x0400"},
        std::vector<std::string>{"--pc", "1024", "--bus", "flat", image, "--load", "1024"}}) {
    const Outcome outcome = RunCpu(args);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "PC=0407 A=42 X=00 Y=00 P=22 S=FF cycles=21 instructions=9\n");
  }
}

TEST_F(RunnerTest, StartsAtTheResetVectorWithoutPc) {
  // 16 bytes loaded at 0xFFF0: a trap at 0xFFF0 and the reset vector to it.
  std::vector<uint8_t> bytes(16, 0);
  bytes[0] = 0xD0;  // BNE $FFF0... not taken after the reset (Z set)
  bytes[1] = 0xFE;
  bytes[2] = 0xF0;  // BEQ $FFF2: taken, to itself
  bytes[3] = 0xFE;
  bytes[12] = 0xF0;  // reset vector 0xFFF0
  bytes[13] = 0xFF;
  const Outcome outcome = RunCpu({Image("top.bin", bytes), "--load", "0xFFF0"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output, "PC=FFF2 A=00 X=00 Y=00 P=22 S=FF cycles=5 instructions=2\n");
}

TEST_F(RunnerTest, MaxStopsAfterThatManyInstructions) {
  const std::string image = CountDown();
  struct Case {
    std::string max;
    std::string output;
  };
  const Case cases[] = {
      {"0", "PC=0400 A=00 X=00 Y=00 P=22 S=FF cycles=0 instructions=0\n"},
      {"4", "PC=0404 A=42 X=02 Y=00 P=20 S=FF cycles=9 instructions=4\n"},
      {"0x5", "PC=0405 A=42 X=01 Y=00 P=20 S=FF cycles=11 instructions=5\n"},
      {"1000", "PC=0407 A=42 X=00 Y=00 P=22 S=FF cycles=21 instructions=9\n"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunCpu({image, "--load", "0x400", "--pc", "0x400", "--max", c.max});
    EXPECT_EQ(outcome.exitCode, 0) << c.max;
    EXPECT_EQ(outcome.output, c.output) << c.max;
  }
}

TEST_F(RunnerTest, TracePrintsTheStateBeforeEveryInstruction) {
  const Outcome outcome = RunCpu({CountDown(), "--load", "0x400", "--pc", "0x400", "--trace"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output,
            "PC=0400 A=00 X=00 Y=00 P=22 S=FF CYC=0\n"
            "PC=0402 A=42 X=00 Y=00 P=20 S=FF CYC=2\n"
            "PC=0404 A=42 X=03 Y=00 P=20 S=FF CYC=4\n"
            "PC=0405 A=42 X=02 Y=00 P=20 S=FF CYC=6\n"
            "PC=0404 A=42 X=02 Y=00 P=20 S=FF CYC=9\n"
            "PC=0405 A=42 X=01 Y=00 P=20 S=FF CYC=11\n"
            "PC=0404 A=42 X=01 Y=00 P=20 S=FF CYC=14\n"
            "PC=0405 A=42 X=00 Y=00 P=22 S=FF CYC=16\n"
            "PC=0407 A=42 X=00 Y=00 P=22 S=FF CYC=18\n"
            "PC=0407 A=42 X=00 Y=00 P=22 S=FF cycles=21 instructions=9\n");
}

TEST_F(RunnerTest, FlatBusWritesEverywhere) {
  // STA $F000 and STA $0200 are plain RAM on the flat bus; LDA reads back.
  const std::string image = Image("flat.bin", {
                                                  0xA9, 0x5A,        // 0000 LDA #$5A
                                                  0x8D, 0x00, 0xF0,  // 0002 STA $F000
                                                  0x8D, 0x00, 0x02,  // 0005 STA $0200
                                                  0x85, 0x02,        // 0008 STA $02 (no WSYNC here)
                                                  0xA9, 0x00,        // 000A LDA #0
                                                  0xAE, 0x00, 0xF0,  // 000C LDX $F000
                                                  0xAC, 0x00, 0x02,  // 000F LDY $0200
                                                  0xA5, 0x02,        // 0012 LDA $02
                                                  0x4C, 0x14, 0x00,  // 0014 JMP $0014
                                              });
  const Outcome outcome = RunCpu({image, "--pc", "0"});
  EXPECT_EQ(outcome.exitCode, 0);
  // 2 + 4 + 4 + 3 + 2 + 4 + 4 + 3 + 3 = 29 cycles: the store to 0x02 did not wait.
  EXPECT_EQ(outcome.output, "PC=0014 A=5A X=5A Y=5A P=20 S=FF cycles=29 instructions=9\n");
}

TEST_F(RunnerTest, ConsoleBusPrintsRefusedWritesInOrder) {
  const Outcome outcome = RunCpu({QUAVOX_ROM_DIR "/runner_console.bin", "--bus", "console", "--trace"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output,
            "PC=F800 A=00 X=00 Y=00 P=22 S=FF CYC=0\n"
            "PC=F802 A=3C X=00 Y=00 P=20 S=FF CYC=2\n"
            "PC=F804 A=3C X=00 Y=00 P=20 S=FF CYC=5\n"
            "Illegal write @ 0x200\n"
            "PC=F807 A=3C X=00 Y=00 P=20 S=FF CYC=9\n"
            "PC=F80A A=3C X=00 Y=00 P=20 S=FF CYC=13\n"
            "Illegal write @ 0xF800\n"
            "PC=F80D A=3C X=00 Y=00 P=20 S=FF CYC=17\n"
            "PC=F80F A=3C X=94 Y=00 P=A0 S=FF CYC=19\n"
            "Illegal write @ 0x294\n"
            "PC=F812 A=3C X=94 Y=00 P=A0 S=FF CYC=24\n"
            "PC=F814 A=3C X=94 Y=00 P=A0 S=FF CYC=76\n"
            "PC=F814 A=3C X=94 Y=00 P=A0 S=FF cycles=79 instructions=9\n");
}

TEST_F(RunnerTest, ConsoleBusUsesTheRomLoader) {
  const std::string missing = (dir_ / "missing.bin").string();
  Outcome outcome = RunCpu({missing, "--bus", "console"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.output, "Error: Can't open source ROM file '" + missing + "'\n");

  const std::string big = Image("big.bin", std::vector<uint8_t>(4097, 0xEA));
  outcome = RunCpu({big, "--bus", "console"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.output,
            "Error: ROM '" + big + "' is too large (0x1001).. Only 4K ROMs or less are supported..\n");

  // The same 4097 bytes are a fine flat image.
  std::vector<uint8_t> bytes(4097, 0xEA);
  bytes[4094] = 0x4C;  // JMP $1FFE at 0x1FFE
  bytes[4095] = 0xFE;
  bytes[4096] = 0x1F;
  outcome = RunCpu({Image("flat4097.bin", bytes), "--load", "0x1000", "--pc", "0x1000"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output, "PC=1FFE A=00 X=00 Y=00 P=22 S=FF cycles=8191 instructions=4095\n");
}

TEST_F(RunnerTest, FlatImageSizeLimits) {
  const std::string missing = (dir_ / "missing.bin").string();
  Outcome outcome = RunCpu({missing});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.output, "Error: Can't open image file '" + missing + "'\n");

  // A name's control characters reach the terminal escaped, never raw.
  const std::string hostile = (dir_ / "x\x1b[31m").string();
  outcome = RunCpu({hostile});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.output, "Error: Can't open image file '" + (dir_ / "x\\x1B[31m").string() + "'\n");

  const std::string empty = Image("empty.bin", {});
  outcome = RunCpu({empty});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.output, "Error: Image '" + empty + "' must hold 1 to 65536 bytes\n");

  const std::string huge = Image("huge.bin", std::vector<uint8_t>(65537, 0));
  outcome = RunCpu({huge});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.output, "Error: Image '" + huge + "' must hold 1 to 65536 bytes\n");

  const std::string two = Image("two.bin", {0x4C, 0x00});
  outcome = RunCpu({two, "--load", "0xFFFF"});
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.output.rfind("Error: Image '" + two + "' of 2 bytes does not fit at 0xFFFF\n" + UsageStart, 0),
            0u)
      << outcome.output;

  // A full 64 KiB image: the reset vector comes from its last bytes.
  std::vector<uint8_t> full(65536, 0);
  full[0x8000] = 0x4C;  // JMP $8000
  full[0x8001] = 0x00;
  full[0x8002] = 0x80;
  full[0xFFFC] = 0x00;
  full[0xFFFD] = 0x80;
  outcome = RunCpu({Image("full.bin", full)});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output, "PC=8000 A=00 X=00 Y=00 P=22 S=FF cycles=3 instructions=1\n");
}

// Bytes that take exactly `cycles` (at least 8) on either core: a loop of
// LDX #n, DEX, BNE (5 n + 1 cycles, within one page, X = 0 after it), then
// two to six cycles of NOP and BIT zp.
std::vector<uint8_t> Padding(int cycles) {
  const int rest = (cycles - 3) % 5 + 2;
  std::vector<uint8_t> bytes = {0xA2, uint8_t((cycles - 1 - rest) / 5), 0xCA, 0xD0, 0xFD};
  const std::vector<uint8_t> tails[] = {{0xEA}, {0x24, 0x80}, {0xEA, 0xEA}, {0xEA, 0x24, 0x80}, {0xEA, 0xEA, 0xEA}};
  const std::vector<uint8_t>& tail = tails[rest - 2];
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// The CYC= of the first trace line at `pc` and of the line after it, or -1.
long CycleAt(const std::string& trace, const std::string& pc, bool after) {
  size_t at = trace.find("PC=" + pc + " ");
  if (at != std::string::npos && after) at = trace.find('\n', at);
  if (at == std::string::npos) return -1;
  const size_t cyc = trace.find("CYC=", at);
  if (cyc == std::string::npos || cyc > trace.find('\n', at + 1)) return -1;
  return std::stol(trace.substr(cyc + 4));
}

// A store to WSYNC padded to end a cycle before a line boundary, on it and a
// cycle past it, as a 2 KiB cartridge traced on both machines: on the
// real console the processor goes on at the first boundary at or after the
// store's end, on the minimal machine at the boundary after the line in
// which the store ended. The read-modify-write stores twice and waits once.
TEST_F(RunnerTest, WsyncWaitsAsEachMachineCountsIt) {
  struct Case {
    const char* store;
    std::vector<uint8_t> bytes;
    int cycles;
    int end;
    long tia, console;
  };
  const Case cases[] = {
      {"STA WSYNC", {0x85, 0x02}, 3, 75, 76, 76},
      {"STA WSYNC", {0x85, 0x02}, 3, 76, 76, 152},
      {"STA WSYNC", {0x85, 0x02}, 3, 77, 152, 152},
      {"STY WSYNC", {0x84, 0x02}, 3, 151, 152, 152},
      {"STY WSYNC", {0x84, 0x02}, 3, 152, 152, 228},
      {"STY WSYNC", {0x84, 0x02}, 3, 153, 228, 228},
      {"STA WSYNC,X", {0x9D, 0x02, 0x00}, 5, 228, 228, 304},
      {"STA $0042", {0x8D, 0x42, 0x00}, 4, 229, 304, 304},
      {"INC WSYNC", {0xE6, 0x02}, 5, 75, 76, 76},
      {"INC WSYNC", {0xE6, 0x02}, 5, 76, 76, 152},
      {"INC WSYNC", {0xE6, 0x02}, 5, 77, 152, 152},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = Padding(c.end - c.cycles);
    char storeAt[5];
    std::snprintf(storeAt, sizeof storeAt, "%04X", unsigned(0xF800 + image.size()));
    image.insert(image.end(), c.bytes.begin(), c.bytes.end());
    const uint16_t trap = uint16_t(0xF800 + image.size());
    image.insert(image.end(), {0x4C, uint8_t(trap), uint8_t(trap >> 8)});
    image.resize(0x800, 0xEA);
    image[0x7FC] = 0x00;  // reset vector $F800
    image[0x7FD] = 0xF8;
    const std::string path = Image("wsync.bin", image);
    const std::string shown = std::string(c.store) + " ending at " + std::to_string(c.end);
    // Each machine's own core: the minimal machine's stores once.
    for (const bool tia : {true, false}) {
      const Outcome outcome =
          RunCpu(tia ? std::vector<std::string>{path, "--bus", "tia", "--nmos", "--trace"}
                     : std::vector<std::string>{path, "--bus", "console", "--trace"});
      const std::string on = tia ? " on tia" : " on console";
      EXPECT_EQ(outcome.exitCode, 0) << shown << on << "\n" << outcome.output;
      ASSERT_EQ(CycleAt(outcome.output, storeAt, false), c.end - c.cycles) << shown << on << ": the padding is off";
      EXPECT_EQ(CycleAt(outcome.output, storeAt, true), tia ? c.tia : c.console) << shown << on;
    }
  }
}

TEST_F(RunnerTest, UnimplementedOpcodeEndsWithTheCoresMessage) {
  for (const char* bus : {"flat", "console"}) {
    // NOP, an undocumented opcode, a NOP that never runs, and a reset vector
    // to the first byte when loaded as a cartridge (at 0xFFF9). On the flat
    // bus the same bytes go to 0xF000 and --pc starts there.
    const std::string image = Image("bad.bin", {0xEA, 0x02, 0xEA, 0xF9, 0xFF, 0x00, 0x00});
    std::vector<std::string> args = {image, "--bus", bus, "--trace"};
    if (std::string(bus) == "flat") args.insert(args.end(), {"--load", "0xF000", "--pc", "0xF000"});
    const Outcome outcome = RunCpu(args);
    const std::string start = std::string(bus) == "flat" ? "F000" : "FFF9";
    const std::string next = std::string(bus) == "flat" ? "F001" : "FFFA";
    EXPECT_EQ(outcome.exitCode, 1) << bus;
    EXPECT_EQ(outcome.output, "PC=" + start + " A=00 X=00 Y=00 P=22 S=FF CYC=0\n" + "PC=" + next +
                                  " A=00 X=00 Y=00 P=22 S=FF CYC=2\n"
                                  "Boom! - QUAVOX didn't go wrong, but your 6502 code did.. ROFL ;)\n"
                                  "quavox: opcode $02 at $" + next + " has no implementation\n")
        << bus;
  }
}

// Undocumented opcodes of the kind cartridges use, in a 4 KiB image that
// each bus runs from $F000: under --nmos every bus runs them as the chip
// does; in the design's mode the first one ends the run.
TEST_F(RunnerTest, NmosRunsUndocumentedOpcodesOnEveryBus) {
  std::vector<uint8_t> cartridge(4096, 0x00);
  const std::vector<uint8_t> code = {
      0xA9, 0x5A,        // F000 LDA #$5A
      0xA2, 0xC3,        // F002 LDX #$C3
      0xAB, 0x0F,        // F004 LXA #$0F: A = X = ($5A | $EE) & $0F = $0E
      0x87, 0x80,        // F006 SAX $80: $0E
      0x04, 0x80,        // F008 NOP $80
      0xC7, 0x80,        // F00A DCP $80: $0D, and $0E >= $0D sets C
      0xA7, 0x80,        // F00C LAX $80: A = X = $0D
      0x4C, 0x0E, 0xF0,  // F00E JMP $F00E
  };
  std::copy(code.begin(), code.end(), cartridge.begin());
  cartridge[0xFFC] = 0x00;
  cartridge[0xFFD] = 0xF0;
  const std::string image = Image("undocumented.bin", cartridge);
  for (const char* bus : {"flat", "console", "tia"}) {
    std::vector<std::string> args = {image, "--bus", bus};
    if (std::string(bus) == "flat") args.insert(args.end(), {"--load", "0xF000"});
    Outcome outcome = RunCpu(args);
    EXPECT_EQ(outcome.exitCode, 1) << bus;
    EXPECT_EQ(outcome.output,
              "Boom! - QUAVOX didn't go wrong, but your 6502 code did.. ROFL ;)\n"
              "quavox: opcode $AB at $F004 has no implementation\n")
        << bus;
    args.push_back("--nmos");
    outcome = RunCpu(args);
    EXPECT_EQ(outcome.exitCode, 0) << bus;
    EXPECT_EQ(outcome.output, "PC=F00E A=0D X=0D Y=00 P=31 S=FF cycles=23 instructions=8\n") << bus;
  }
}

}  // namespace
