// Test support: standard output (and, when asked, standard error) sent to a
// file for the length of a scope, so that a test can read back exactly what
// was printed and the scripted device can tell how much had been printed
// before each of its calls.
#pragma once
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class CapturedOutput {
 public:
  explicit CapturedOutput(int fd = 1) : Fd(fd) {
    std::fflush(stdout);
    std::fflush(stderr);
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    Path = (std::filesystem::temp_directory_path() /
            ("quavox-captured-" + std::to_string(stamp) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this))))
               .string();
    File = std::fopen(Path.c_str(), "wb");
    Saved = dup(Fd);
    dup2(fileno(File), Fd);
  }
  ~CapturedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(Saved, Fd);
    close(Saved);
    std::fclose(File);
    std::filesystem::remove(Path);
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Read through a second opening of the file, so that the position of the
  // descriptor being written stays where it is.
  std::string Text() const {
    std::fflush(stdout);
    std::fflush(stderr);
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  int Fd;
  int Saved;
  std::string Path;
  std::FILE* File;
};
