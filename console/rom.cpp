#include "console.h"

#include "printable.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

alignas(4096) uint8_t MemoryImage[MemoryImageSize];  // on a page: see Cpu in cpu.h
int32_t RomSize;
int32_t RomAddress;

bool LoadRom(const char* path) {
  // Cleared before the file is even opened: every refusal leaves a zero image.
  std::memset(MemoryImage, 0, sizeof MemoryImage);
  RomSize = 0;
  RomAddress = 0;

  // Opened without blocking so that a FIFO with no writer cannot hang the
  // start; it is refused below like any other file that is not regular.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // A directory opens and even seeks on Linux; only a regular file has a
    // length that means anything here.
    if (fd >= 0) close(fd);
    std::printf("Error: Can't open source ROM file '%s'\n", PrintableName(path).c_str());
    return false;
  }

  off_t length = lseek(fd, 0, SEEK_END);
  if (length < 0) {
    close(fd);
    std::printf("Error: Can't open source ROM file '%s'\n", PrintableName(path).c_str());
    return false;
  }
  if (length > MaxRomSize) {
    close(fd);
    std::printf("Error: ROM '%s' is too large (0x%llX).. Only 4K ROMs or less are supported..\n",
                PrintableName(path).c_str(), static_cast<unsigned long long>(length));
    return false;
  }
  RomSize = static_cast<int32_t>(length);
  RomAddress = MemoryImageSize - RomSize;

  // One read of the whole length; an empty file or a short read is a failure.
  bool complete = RomSize > 0 && lseek(fd, 0, SEEK_SET) == 0 &&
                  pread(fd, MemoryImage + RomAddress, RomSize, 0) == RomSize;
  close(fd);
  if (!complete) {
    std::printf("Error: Reading ROM '%s'\n", PrintableName(path).c_str());
    return false;
  }
  return true;
}
