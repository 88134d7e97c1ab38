#include "console.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class LoadRomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quavox-rom-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A file of `size` bytes whose byte i is (i * 7 + 3) & 0xFF.
  std::string MakeRom(const std::string& name, size_t size) {
    std::string path = (dir_ / name).string();
    std::ofstream file(path, std::ios::binary);
    for (size_t i = 0; i < size; i++) file.put(static_cast<char>((i * 7 + 3) & 0xFF));
    return path;
  }

  // Loads with the image dirtied first, so that clearing is really tested.
  bool Load(const std::string& path, std::string& printed) {
    std::fill(std::begin(MemoryImage), std::end(MemoryImage), 0x5A);
    ::testing::internal::CaptureStdout();
    bool loaded = LoadRom(path.c_str());
    std::fflush(stdout);
    printed = ::testing::internal::GetCapturedStdout();
    return loaded;
  }

  static bool ImageIsZero() {
    return std::all_of(std::begin(MemoryImage), std::end(MemoryImage), [](uint8_t b) { return b == 0; });
  }

  fs::path dir_;
};

TEST_F(LoadRomTest, LoadsFlushWithTheTop) {
  for (size_t size : {1u, 3000u, 4096u}) {
    std::string path = MakeRom("rom" + std::to_string(size), size), printed;
    ASSERT_TRUE(Load(path, printed)) << size;
    EXPECT_EQ(printed, "");
    EXPECT_EQ(RomSize, int32_t(size));
    EXPECT_EQ(RomAddress, int32_t(0x10000 - size));
    for (size_t i = 0; i < size; i++)
      ASSERT_EQ(MemoryImage[RomAddress + i], (i * 7 + 3) & 0xFF) << "byte " << i;
    // Everything below the ROM is cleared.
    EXPECT_TRUE(std::all_of(MemoryImage, MemoryImage + RomAddress, [](uint8_t b) { return b == 0; }));
  }
  EXPECT_EQ(0x10000 - 3000, 0xF448);
}

TEST_F(LoadRomTest, OneByteRomLeavesTheResetVectorZero) {
  std::string path = MakeRom("one", 1), printed;
  ASSERT_TRUE(Load(path, printed));
  EXPECT_EQ(RomAddress, 0xFFFF);
  EXPECT_EQ(MemoryImage[0xFFFC], 0);
  EXPECT_EQ(MemoryImage[0xFFFD], 0);
  EXPECT_EQ(MemoryImage[0xFFFF], 3);
}

TEST_F(LoadRomTest, RefusalsPrintTheirMessageAndLeaveTheImageZero) {
#ifndef _WIN32
  std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
#endif
  const struct { std::string path, message; } cases[] = {
      {MakeRom("big", 4097), "Error: ROM '" + (dir_ / "big").string() +
                                 "' is too large (0x1001).. Only 4K ROMs or less are supported..\n"},
      {MakeRom("bigger", 5000), "Error: ROM '" + (dir_ / "bigger").string() +
                                    "' is too large (0x1388).. Only 4K ROMs or less are supported..\n"},
      {(dir_ / "missing.bin").string(), "Error: Can't open source ROM file '" + (dir_ / "missing.bin").string() + "'\n"},
      {dir_.string(), "Error: Can't open source ROM file '" + dir_.string() + "'\n"},
#ifndef _WIN32
      {fifo, "Error: Can't open source ROM file '" + fifo + "'\n"},
      {"/dev/null", "Error: Can't open source ROM file '/dev/null'\n"},
#endif
      {"", "Error: Can't open source ROM file ''\n"},
  };
  for (const auto& c : cases) {
    std::string printed;
    EXPECT_FALSE(Load(c.path, printed)) << c.path;
    EXPECT_EQ(printed, c.message);
    EXPECT_TRUE(ImageIsZero()) << c.path;
  }
}

TEST_F(LoadRomTest, EmptyFileIsAFailedRead) {
  std::string path = MakeRom("empty", 0), printed;
  EXPECT_FALSE(Load(path, printed));
  EXPECT_EQ(printed, "Error: Reading ROM '" + path + "'\n");
  EXPECT_TRUE(ImageIsZero());
}

}  // namespace
