// quavox-cpu: runs a 6502 program on exactly the player's core and prints the
// state it stops in, for self-checking test programs.
//
//   quavox-cpu IMAGE [--load ADDR] [--pc ADDR] [--max N] [--trace] [--bus flat|console]
//
// On the flat bus (the default) every address is plain RAM and IMAGE is
// copied in at ADDR; on the console bus IMAGE is loaded as a cartridge, with
// the player's own limits and messages, and the player's decoding applies.
// The run ends at a trap (an instruction that leaves PC where it started),
// after N instructions, or at an opcode without an implementation (the core's
// own message, exit code 1). A bad argument prints the usage, exit code 2.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

void StepFlat(M6502& cpu) { StepOn<FlatBus>(cpu); }

constexpr const char* Usage =
    "Usage: quavox-cpu IMAGE [--load ADDR] [--pc ADDR] [--max N] [--trace] [--bus flat|console]\n"
    "  --load ADDR   where IMAGE goes on the flat bus (default 0)\n"
    "  --pc ADDR     start here instead of at the reset vector\n"
    "  --max N       stop after N instructions (default: no limit)\n"
    "  --trace       print the registers before every instruction\n"
    "  --bus flat    64 KiB of plain RAM (default)\n"
    "  --bus console the player's bus, IMAGE loaded as a cartridge\n"
    "ADDR and N are decimal or 0x-prefixed hexadecimal.\n";

struct RunnerOptions {
  const char* imagePath = nullptr;
  bool loadGiven = false;
  uint16_t loadAddress = 0;
  bool pcGiven = false;
  uint16_t startPc = 0;
  int64_t maxInstructions = INT64_MAX;
  bool trace = false;
  bool consoleBus = false;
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
        options.consoleBus = false;
      } else if (std::strcmp(name, "console") == 0) {
        options.consoleBus = true;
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
  return options.imagePath != nullptr && !(options.consoleBus && options.loadGiven);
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

void PrintRegisters(const M6502& cpu) {
  std::printf("PC=%04X A=%02X X=%02X Y=%02X P=%02X S=%02X", unsigned(cpu.PC), unsigned(cpu.A),
              unsigned(cpu.X), unsigned(cpu.Y), unsigned(cpu.P), unsigned(cpu.S));
}

int64_t ElapsedCycles() { return -Cpu.CycleCount.load(std::memory_order_relaxed); }

// Steps until a trap or the instruction limit; returns the instructions run.
template <void (*Step)(M6502&)>
int64_t Run(const RunnerOptions& options) {
  int64_t instructions = 0;
  while (instructions < options.maxInstructions) {
    const uint16_t start = Cpu.PC;
    if (options.trace) {
      PrintRegisters(Cpu);
      std::printf(" CYC=%" PRId64 "\n", ElapsedCycles());
    }
    Step(Cpu);
    instructions++;
    // A jump or branch to itself: the program's way of saying it is done.
    if (Cpu.PC == start) break;
  }
  return instructions;
}

}  // namespace

int main(int argc, char** argv) {
  RunnerOptions options;
  if (!ParseArguments(argc, argv, options)) {
    std::fputs(Usage, stdout);
    return 2;
  }

  if (options.consoleBus) {
    if (!LoadRom(options.imagePath)) return 1;
  } else if (int failure = LoadFlatImage(options); failure != 0) {
    return failure;
  }

  Cpu.CyclePeriod = 0;
  if (options.consoleBus) {
    ResetCpu(Cpu);
  } else {
    ResetOn<FlatBus>(Cpu);
  }
  if (options.pcGiven) Cpu.PC = options.startPc;

  const int64_t instructions = options.consoleBus ? Run<StepCpu>(options) : Run<StepFlat>(options);

  PrintRegisters(Cpu);
  std::printf(" cycles=%" PRId64 " instructions=%" PRId64 "\n", ElapsedCycles(), instructions);
  return 0;
}
