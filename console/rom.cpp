#include "console.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "printable.h"

uint8_t MemoryImage[MemoryImageSize];
static ConsoleChips Chips;
ConsoleState Cpu{{}, 0, &Chips};
int32_t RomSize;
int32_t RomAddress;

static void CannotOpen(const char* path) {
  std::printf("Error: Can't open source ROM file '%s'\n", PrintableName(path).c_str());
}

// The first half of every load: the image cleared, then the file opened with
// its length. Prints its own message and returns null on failure.
static std::FILE* OpenRomFile(const char* path, uintmax_t& length) {
  // Cleared before the file is even opened: every refusal leaves a zero image.
  std::memset(MemoryImage, 0, sizeof MemoryImage);
  RomSize = 0;
  RomAddress = 0;

  // Only a regular file has a length that means anything here. Asked before
  // the file is opened, so that a FIFO without a writer cannot hang the start,
  // and a directory or a device is refused like a file that does not exist.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    CannotOpen(path);
    return nullptr;
  }
  length = std::filesystem::file_size(path, error);
  std::FILE* file = error ? nullptr : std::fopen(path, "rb");
  if (!file) CannotOpen(path);
  return file;
}

// The second half, once the length is accepted: the whole file into
// `destination`, and the file closed.
static bool ReadRomFile(std::FILE* file, const char* path, uintmax_t length, uint8_t* destination) {
  // One read of the whole length; an empty file or a short read is a failure.
  const bool complete = length > 0 && std::fread(destination, 1, length, file) == length;
  std::fclose(file);
  if (!complete) {
    std::printf("Error: Reading ROM '%s'\n", PrintableName(path).c_str());
    return false;
  }
  return true;
}

bool LoadRom(const char* path) {
  uintmax_t length = 0;
  std::FILE* file = OpenRomFile(path, length);
  if (!file) return false;
  if (length > MaxRomSize) {
    std::fclose(file);
    std::printf("Error: ROM '%s' is too large (0x%llX).. Only 4K ROMs or less are supported..\n",
                PrintableName(path).c_str(), static_cast<unsigned long long>(length));
    return false;
  }
  if (!ReadRomFile(file, path, length, MemoryImage + MemoryImageSize - length)) return false;
  RomSize = static_cast<int32_t>(length);
  RomAddress = MemoryImageSize - RomSize;
  return true;
}

static void RefuseSize(const char* path, uintmax_t length) {
  std::printf("Error: ROM '%s' has the wrong size (0x%llX).. Only 2K, 4K, 8K, 10K (DPC), 12K, 16K, 32K and 64K "
              "ROMs, and 3F or 3E ROMs of up to 512K in 2K banks, are supported with -tia, and any size up to 512K "
              "with -bs..\n",
              PrintableName(path).c_str(), static_cast<unsigned long long>(length));
}

bool LoadCartridge(const char* path, const BankScheme* forced, Cartridge& loaded) {
  loaded = Cartridge{};
  std::memset(CartridgeRom, 0, sizeof CartridgeRom);
  CartridgeSize = 0;
  uintmax_t length = 0;
  std::FILE* file = OpenRomFile(path, length);
  if (!file) return false;
  if (length == 0 || length > uintmax_t{MaxCartridgeSize}) {
    std::fclose(file);
    RefuseSize(path, length);
    return false;
  }
  if (!ReadRomFile(file, path, length, CartridgeRom)) {
    std::memset(CartridgeRom, 0, sizeof CartridgeRom);
    return false;
  }
  const int32_t size = static_cast<int32_t>(length);
  BankScheme scheme;
  if (forced) {
    scheme = *forced;
  } else if (const char* arm = ArmSchemeOf(CartridgeRom, size)) {
    // "an ELF", "a DPC+": the names that begin with a vowel are read as words.
    std::printf("Error: ROM '%s' is %s %s cartridge, driven by an ARM processor on the cartridge.. quavox does not "
                "run ARM cartridges..\n",
                PrintableName(path).c_str(), std::strchr("AEIOU", arm[0]) ? "an" : "a", arm);
    std::memset(CartridgeRom, 0, sizeof CartridgeRom);
    return false;
  } else if (!DetectScheme(CartridgeRom, size, scheme)) {
    RefuseSize(path, length);
    std::memset(CartridgeRom, 0, sizeof CartridgeRom);
    return false;
  }
  // A 2 KiB cartridge leaves A11 undecoded: its bytes answer in both halves
  // of the 4 KiB window.
  if (size <= 0x800) std::memcpy(CartridgeRom + 0x800, CartridgeRom, 0x800);
  CartridgeSize = size;
  RomSize = size;
  RomAddress = size < MemoryImageSize ? MemoryImageSize - size : 0;
  loaded.Scheme = scheme;
  return true;
}
