#include "console.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "printable.h"

uint8_t MemoryImage[MemoryImageSize];
static ConsoleChips Chips;
ConsoleState Cpu{{}, 0, 0, 0, 0, &Chips};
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

// The second half, once the length is accepted: the whole file flush with
// 0xFFFF, and the file closed.
static bool ReadRomFile(std::FILE* file, const char* path, uintmax_t length) {
  RomSize = static_cast<int32_t>(length);
  RomAddress = MemoryImageSize - RomSize;

  // One read of the whole length; an empty file or a short read is a failure.
  const bool complete = RomSize > 0 && std::fread(MemoryImage + RomAddress, 1, RomSize, file) == size_t(RomSize);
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
  return ReadRomFile(file, path, length);
}

bool LoadCartridge(const char* path, Cartridge& loaded) {
  loaded = Cartridge{};
  uintmax_t length = 0;
  std::FILE* file = OpenRomFile(path, length);
  if (!file) return false;
  BankScheme scheme;
  switch (length) {
    case 0x0800:
    case 0x1000: scheme = BankScheme::None; break;
    case 0x2000: scheme = BankScheme::F8; break;
    case 0x4000: scheme = BankScheme::F6; break;
    case 0x8000: scheme = BankScheme::F4; break;
    default:
      std::fclose(file);
      std::printf("Error: ROM '%s' has the wrong size (0x%llX).. Only 2K, 4K, 8K, 16K and 32K ROMs are supported "
                  "with -tia..\n",
                  PrintableName(path).c_str(), static_cast<unsigned long long>(length));
      return false;
  }
  if (!ReadRomFile(file, path, length)) return false;
  // A 2 KiB cartridge leaves A11 undecoded: its bytes answer in both halves
  // of the 4 KiB window.
  if (length == 0x0800) std::memcpy(MemoryImage + 0xF000, MemoryImage + 0xF800, 0x0800);
  loaded.Scheme = scheme;
  return true;
}
