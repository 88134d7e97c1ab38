#include "console.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "printable.h"

alignas(4096) uint8_t MemoryImage[MemoryImageSize];
ConsolePageLayout ConsolePage;
int32_t RomSize;
int32_t RomAddress;

static void CannotOpen(const char* path) {
  std::printf("Error: Can't open source ROM file '%s'\n", PrintableName(path).c_str());
}

bool LoadRom(const char* path) {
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
    return false;
  }
  const uintmax_t length = std::filesystem::file_size(path, error);
  std::FILE* file = error ? nullptr : std::fopen(path, "rb");
  if (!file) {
    CannotOpen(path);
    return false;
  }
  if (length > MaxRomSize) {
    std::fclose(file);
    std::printf("Error: ROM '%s' is too large (0x%llX).. Only 4K ROMs or less are supported..\n",
                PrintableName(path).c_str(), static_cast<unsigned long long>(length));
    return false;
  }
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
