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
// (core.h), on any of the three buses. A program on the chip never sees bits 4 and 5 of
// P clear: PHP and BRK push them set, and PLP and RTI leave them alone. So
// under --nmos P is printed as the chip pushes it, with both set.
// The run ends at a trap (an instruction that leaves PC where it started),
// after N instructions, or at an opcode without an implementation (the core's
// own message, exit code 1). A bad argument prints the usage, exit code 2.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
#include "core.h"
#include "cpu.h"
#include "machine.h"
#include "printable.h"
#include "step.h"

namespace {

// Every address reads and writes plainly. MemoryImage serves as its RAM, so
// every bus runs on the same array.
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
  const char* bus = "flat";  // or a machine's BusName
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
      if (std::strcmp(name, "flat") != 0 && !MachineWithBus(name)) return false;
      options.bus = name;
    } else if (arg[0] == '-' && arg[1] != '\0') {
      return false;
    } else if (options.imagePath == nullptr) {
      options.imagePath = arg;
    } else {
      return false;
    }
  }
  // A cartridge always sits flush with the top; there is no place to choose.
  return options.imagePath != nullptr && !(std::strcmp(options.bus, "flat") != 0 && options.loadGiven);
}

// Reads the whole image into MemoryImage at the load address. Returns the
// process's exit code on failure, 0 on success.
int LoadFlatImage(const RunnerOptions& options) {
  // The name as typed, its control characters escaped.
  const std::string shown = PrintableName(options.imagePath);
  const char* name = shown.c_str();
  std::FILE* file = std::fopen(options.imagePath, "rb");
  if (file == nullptr) {
    std::printf("Error: Can't open image file '%s'\n", name);
    return 1;
  }
  // One byte more than the address space tells a too-long image from a full one.
  static uint8_t buffer[MemoryImageSize + 1];
  const size_t length = std::fread(buffer, 1, sizeof buffer, file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    std::printf("Error: Reading image '%s'\n", name);
    return 1;
  }
  if (length == 0 || length > size_t(MemoryImageSize)) {
    std::printf("Error: Image '%s' must hold 1 to 65536 bytes\n", name);
    return 1;
  }
  if (options.loadAddress + length > size_t(MemoryImageSize)) {
    std::printf("Error: Image '%s' of %zu bytes does not fit at 0x%04X\n", name, length,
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

// One line of the trace (ProgramStop, step.h).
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

// The flat bus is quavox-cpu's own, for programs that need no machine: its
// reset is the core's, and it runs here.
template <CpuMode Mode>
void RunOnFlatBus(ProgramStop& stop) {
  RunOn<FlatBus, Mode>(static_cast<M6502&>(Cpu), stop);
}
template <CpuMode Mode>
void ResetFlatBus(const Cartridge&) {
  ResetOn<FlatBus, Mode>(static_cast<M6502&>(Cpu));
}

// Resets Cpu, runs it until a trap or the instruction limit, and prints the
// closing line.
void Run(const RunnerOptions& options, const Machine* machine, const Cartridge& loaded) {
  const uint8_t shownP = options.nmos ? FlagB | FlagBit5 : 0;
  Cpu.CyclePeriod = 0;
  if (machine) {
    machine->Reset(loaded);
  } else {
    (options.nmos ? ResetFlatBus<CpuMode::Nmos> : ResetFlatBus<CpuMode::Design>)(loaded);
  }
  if (options.pcGiven) Cpu.PC = options.startPc;

  int64_t instructions = 0;
  if (options.maxInstructions > 0) {
    if (options.trace) PrintTraceLine(Cpu.A, Cpu.P, Cpu.X, Cpu.Y, Cpu.S, Cpu.PC, Cpu.CycleCount, shownP);
    const int64_t firstLook = options.trace ? 1 : options.maxInstructions;
    ProgramStop stop{options.maxInstructions, firstLook, firstLook, shownP, PrintTraceLine};
    if (machine) {
      machine->RunProgram[options.nmos](stop);
    } else {
      (options.nmos ? RunOnFlatBus<CpuMode::Nmos> : RunOnFlatBus<CpuMode::Design>)(stop);
    }
    instructions = stop.Instructions();
  }
  PrintRegisters(Cpu, shownP);
  std::printf(" cycles=%" PRId64 " instructions=%" PRId64 "\n", -Cpu.CycleCount, instructions);
}

}  // namespace

int main(int argc, char** argv) {
  RunnerOptions options;
  if (!ParseArguments(argc, argv, options)) {
    std::fputs(Usage, stdout);
    return 2;
  }

  // On the console and tia buses the program runs on the player's machine,
  // loaded, reset and run as the player's; on the flat bus, on quavox-cpu's own.
  const Machine* machine = MachineWithBus(options.bus);
  Cartridge loaded;
  if (machine) {
    if (!machine->Load(options.imagePath, nullptr, loaded)) return 1;
  } else if (int failure = LoadFlatImage(options); failure != 0) {
    return failure;
  }
  Run(options, machine, loaded);
  return 0;
}
