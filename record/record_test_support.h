// Helpers shared by the recording tests: captured standard output, scratch
// files, and a sample value that tells which position of the run it was
// written for.
#pragma once
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Sends standard output (the descriptor, so other threads' prints too) into
// a scratch file until Finish returns what was printed.
class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    file_ = std::tmpfile();
    saved_ = dup(1);
    dup2(fileno(file_), 1);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  ~StdoutCapture() { Finish(); }
  std::string Finish() {
    if (!file_) return text_;
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    std::rewind(file_);
    int c;
    while ((c = std::fgetc(file_)) != EOF) text_ += static_cast<char>(c);
    std::fclose(file_);
    file_ = nullptr;
    return text_;
  }

 private:
  FILE* file_ = nullptr;
  int saved_ = -1;
  std::string text_;
};

// A fresh scratch directory per test program run, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    // A name of its own for each test program: the clock's count and the
    // address of this object tell runs side by side apart.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = (std::filesystem::temp_directory_path() /
             ("quavox-record-" + std::to_string(stamp) + "-" +
              std::to_string(reinterpret_cast<uintptr_t>(this))))
                .string();
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const {
    return (std::filesystem::path(path_) / name).string();
  }

 private:
  std::string path_;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<int16_t> SamplesOf(const std::vector<uint8_t>& bytes, size_t from = 0) {
  std::vector<int16_t> samples;
  for (size_t i = from; i + 1 < bytes.size(); i += 2)
    samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
  return samples;
}

// The sample the producer writes for position t of the run in a ring of
// 2^ringShift samples. Neighbours differ by 1, and two positions that share a
// cell (t and t + k x ring size) differ by k x (ring size + 31), never 0 for
// k below 65536, so a value from the wrong lap never passes as the right one.
inline int16_t SampleFor(uint32_t t, int ringShift) {
  return static_cast<int16_t>(static_cast<uint16_t>(t + 31 * (t >> ringShift)));
}
