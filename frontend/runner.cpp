// quavox-cpu: runs a 6502 program on exactly the player's core and prints the
// state it stops in, for self-checking test programs.
//
//   quavox-cpu IMAGE [--load ADDR] [--pc ADDR] [--max N] [--trace] [--bus flat|console|tia] [--nmos]
//
// On the flat bus (the default) every address is plain RAM and IMAGE is
// copied in at ADDR; on the console bus IMAGE is loaded as a cartridge, with
// the player's own limits and messages, and the player's decoding applies;
// on the tia bus it is the real console's cartridge, loaded and decoded as
// under the player's "-tia" (which runs it with --nmos).
// The core runs in the design's mode unless --nmos picks the NMOS chip's
// (core.h), on either bus. A program on the chip never sees bits 4 and 5 of
// P clear: PHP and BRK push them set, and PLP and RTI leave them alone. So
// under --nmos P is printed as the chip pushes it, with both set.
// The run ends at a trap (an instruction that leaves PC where it started),
// after N instructions, or at an opcode without an implementation (the core's
// own message, exit code 1). A bad argument prints the usage, exit code 2.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "bus.h"
#include "console.h"
#include "core.h"
#include "cpu.h"
#include "step.h"

namespace {

// Every address reads and writes plainly. MemoryImage serves as its RAM, so
// both buses run on the same array.
struct FlatBus {
  using State = M6502;
  [[gnu::always_inline]] static uint8_t Read(M6502&, uint16_t address) { return MemoryImage[address]; }
  [[gnu::always_inline]] static void Write(M6502&, uint16_t address, uint8_t value) { MemoryImage[address] = value; }
};

constexpr const char* Usage =
    "Usage: quavox-cpu IMAGE [--load ADDR] [--pc ADDR] [--max N] [--trace] [--bus flat|console|tia]\n"
    "                  [--nmos]\n"
    "  --load ADDR   where IMAGE goes on the flat bus (default 0)\n"
    "  --pc ADDR     start here instead of at the reset vector\n"
    "  --max N       stop after N instructions (default: no limit)\n"
    "  --trace       print the registers before every instruction\n"
    "  --bus flat    64 KiB of plain RAM (default)\n"
    "  --bus console the player's bus, IMAGE loaded as a cartridge\n"
    "  --bus tia     the real console's bus, IMAGE loaded as under -tia\n"
    "  --nmos        the NMOS chip's mode: page-crossing cycles, dummy accesses,\n"
    "                its decimal flags; P printed with bits 4 and 5 set\n"
    "ADDR and N are decimal or 0x-prefixed hexadecimal.\n";

struct RunnerOptions {
  const char* imagePath = nullptr;
  bool loadGiven = false;
  uint16_t loadAddress = 0;
  bool pcGiven = false;
  uint16_t startPc = 0;
  int64_t maxInstructions = INT64_MAX;
  bool trace = false;
  enum { Flat, Console, Tia } bus = Flat;
  bool nmos = false;
};

// Decimal, or hexadecimal after "0x": digits only, no sign, no spaces.
bool ParseNumber(const char* text, uint64_t limit, uint64_t& value) {
  unsigned base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  if (*text == '\0') return false;
  value = 0;
  for (; *text != '\0'; text++) {
    unsigned digit;
    const char c = *text;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    if (value > (limit - digit) / base) return false;
    value = value * base + digit;
  }
  return true;
}

bool ParseArguments(int argc, char** argv, RunnerOptions& options) {
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    const bool hasValue = i + 1 < argc;
    uint64_t value;
    if (std::strcmp(arg, "--trace") == 0) {
      options.trace = true;
    } else if (std::strcmp(arg, "--nmos") == 0) {
      options.nmos = true;
    } else if (std::strcmp(arg, "--load") == 0) {
      if (!hasValue || !ParseNumber(argv[++i], 0xFFFF, value)) return false;
      options.loadGiven = true;
      options.loadAddress = uint16_t(value);
    } else if (std::strcmp(arg, "--pc") == 0) {
      if (!hasValue || !ParseNumber(argv[++i], 0xFFFF, value)) return false;
      options.pcGiven = true;
      options.startPc = uint16_t(value);
    } else if (std::strcmp(arg, "--max") == 0) {
      if (!hasValue || !ParseNumber(argv[++i], INT64_MAX, value)) return false;
      options.maxInstructions = int64_t(value);
    } else if (std::strcmp(arg, "--bus") == 0) {
      if (!hasValue) return false;
      const char* name = argv[++i];
      if (std::strcmp(name, "flat") == 0) {
        options.bus = RunnerOptions::Flat;
      } else if (std::strcmp(name, "console") == 0) {
        options.bus = RunnerOptions::Console;
      } else if (std::strcmp(name, "tia") == 0) {
        options.bus = RunnerOptions::Tia;
      } else {
        return false;
      }
    } else if (arg[0] == '-' && arg[1] != '\0') {
      return false;
    } else if (options.imagePath == nullptr) {
      options.imagePath = arg;
    } else {
      return false;
    }
  }
  // A cartridge always sits flush with the top; there is no place to choose.
  return options.imagePath != nullptr && !(options.bus != RunnerOptions::Flat && options.loadGiven);
}

// Reads the whole image into MemoryImage at the load address. Returns the
// process's exit code on failure, 0 on success.
int LoadFlatImage(const RunnerOptions& options) {
  std::FILE* file = std::fopen(options.imagePath, "rb");
  if (file == nullptr) {
    std::printf("Error: Can't open image file '%s'\n", options.imagePath);
    return 1;
  }
  // One byte more than the address space tells a too-long image from a full one.
  static uint8_t buffer[MemoryImageSize + 1];
  const size_t length = std::fread(buffer, 1, sizeof buffer, file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    std::printf("Error: Reading image '%s'\n", options.imagePath);
    return 1;
  }
  if (length == 0 || length > size_t(MemoryImageSize)) {
    std::printf("Error: Image '%s' must hold 1 to 65536 bytes\n", options.imagePath);
    return 1;
  }
  if (options.loadAddress + length > size_t(MemoryImageSize)) {
    std::printf("Error: Image '%s' of %zu bytes does not fit at 0x%04X\n", options.imagePath, length,
                unsigned(options.loadAddress));
    std::fputs(Usage, stdout);
    return 2;
  }
  std::memcpy(MemoryImage + options.loadAddress, buffer, length);
  return 0;
}

// shownP: the bits of P printed set whatever P holds.
void PrintRegisters(const M6502& cpu, uint8_t shownP) {
  std::printf("PC=%04X A=%02X X=%02X Y=%02X P=%02X S=%02X", unsigned(cpu.PC), unsigned(cpu.A),
              unsigned(cpu.X), unsigned(cpu.Y), unsigned(cpu.P | shownP), unsigned(cpu.S));
}

int64_t ElapsedCycles() { return -Cpu.CycleCount; }

// One line of the trace. It is handed the registers one by one, so that the
// run's own record is never used whole and stays where the compiler keeps
// it, in host registers: a run without the trace pays one test of a flag.
[[gnu::noinline]] void PrintTraceLine(uint8_t a, uint8_t p, uint8_t x, uint8_t y, uint8_t s, uint16_t pc,
                                      int64_t cycleCount, uint8_t shownP) {
  M6502 shown{};
  shown.A = a;
  shown.P = p;
  shown.X = x;
  shown.Y = y;
  shown.S = s;
  shown.PC = pc;
  PrintRegisters(shown, shownP);
  std::printf(" CYC=%" PRId64 "\n", -cycleCount);
}
template <class State>
void PrintTraceLine(const State& cpu, uint8_t shownP) {
  PrintTraceLine(cpu.A, cpu.P, cpu.X, cpu.Y, cpu.S, cpu.PC, cpu.CycleCount, shownP);
}

// What ends a run: a trap or `limit` instructions, checked after every
// instruction. With the trace, the registers are printed before every
// instruction (the first one by Run's caller). An instruction costs a count
// down to the next look (at the limit without the trace, after every
// instruction with it); a branch, a jump, a call or a return also a compare
// for the trap.
struct RunnerUntil {
  int64_t limit;
  int64_t lookAt;  // the instruction after which the limit and the trace are looked at
  int64_t left;    // instructions until then
  uint8_t shownP;
  int64_t Instructions() const { return lookAt - left; }
  template <class State>
  bool operator()(State& cpu, uint16_t) {
    if (--left != 0) [[likely]] return false;
    if (lookAt >= limit) return true;
    PrintTraceLine(cpu, shownP);
    lookAt++;
    left = 1;
    return false;
  }
  // A jump or branch to itself: the program's way of saying it is done.
  template <class State>
  bool AfterJump(State& cpu, uint16_t start) {
    if (cpu.PC == start) [[unlikely]] {
      left--;
      return true;
    }
    return (*this)(cpu, start);
  }
};

// Runs Console (on the flat and the console bus, its processor record alone)
// until a trap or `limit` instructions and returns how many ran.
template <class Bus, CpuMode Mode>
int64_t RunUntilDone(int64_t limit, bool trace, uint8_t shownP) {
  if (limit <= 0) return 0;
  typename Bus::State& cpu = Console;
  if (trace) PrintTraceLine(cpu, shownP);
  const int64_t firstLook = trace ? 1 : limit;
  RunnerUntil until{limit, firstLook, firstLook, shownP};
  RunOn<Bus, Mode>(cpu, until);
  return until.Instructions();
}

// Resets the core, steps until a trap or the instruction limit, and prints
// the closing line. Console is the state stepped on either bus: the flat one
// uses its processor record alone.
template <class Bus, CpuMode Mode>
void Run(const RunnerOptions& options) {
  constexpr uint8_t shownP = Mode == CpuMode::Nmos ? FlagB | FlagBit5 : 0;
  // The real console's chips have a power-on state of their own.
  if constexpr (std::is_same_v<Bus, RealConsoleBus>) {
    ResetRealConsole(Console);
  } else {
    ResetOn<Bus, Mode>(Console);
  }
  if (options.pcGiven) Cpu.PC = options.startPc;
  const int64_t instructions = RunUntilDone<Bus, Mode>(options.maxInstructions, options.trace, shownP);
  PrintRegisters(Cpu, shownP);
  std::printf(" cycles=%" PRId64 " instructions=%" PRId64 "\n", ElapsedCycles(), instructions);
}

}  // namespace

int main(int argc, char** argv) {
  RunnerOptions options;
  if (!ParseArguments(argc, argv, options)) {
    std::fputs(Usage, stdout);
    return 2;
  }

  if (options.bus == RunnerOptions::Console) {
    if (!LoadRom(options.imagePath)) return 1;
  } else if (options.bus == RunnerOptions::Tia) {
    if (!LoadCartridge(options.imagePath)) return 1;
  } else if (int failure = LoadFlatImage(options); failure != 0) {
    return failure;
  }

  Cpu.CyclePeriod = 0;
  using RunFunction = void (*)(const RunnerOptions&);
  const RunFunction design[] = {Run<FlatBus, CpuMode::Design>, Run<ConsoleBus, CpuMode::Design>,
                                Run<RealConsoleBus, CpuMode::Design>};
  const RunFunction nmos[] = {Run<FlatBus, CpuMode::Nmos>, Run<ConsoleBus, CpuMode::Nmos>,
                              Run<RealConsoleBus, CpuMode::Nmos>};
  (options.nmos ? nmos : design)[options.bus](options);
  return 0;
}
