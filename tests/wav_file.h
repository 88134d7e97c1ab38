// Test support: an independent reading of a 16-bit PCM WAV file, written
// from the file format itself rather than from the player's writer.
//
// It walks the RIFF chunks, so it reads files from other programs too (a
// recorder that was stopped may leave its data size at 0 or past the end: then
// the data runs to the end of the file). SizesMatch tells whether the two size
// fields describe the file exactly, as a finished recording's must.
#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace testing_wav {

struct WavFile {
  int channels = 0;
  int sampleRate = 0;
  uint32_t formatChunkSize = 0;
  bool sizesMatch = false;       // RIFF size = length - 8 and data size = the bytes after it
  std::vector<int16_t> samples;  // interleaved, frame after frame

  std::vector<int16_t> Channel(int c) const {
    std::vector<int16_t> one;
    for (size_t i = size_t(c); i < samples.size(); i += size_t(channels)) one.push_back(samples[i]);
    return one;
  }
};

inline std::optional<WavFile> ReadWavFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
  };
  auto u16 = [&](size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); };
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return std::nullopt;

  WavFile wav;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = u32(at + 4);
    const size_t body = at + 8;
    if (b.compare(at, 4, "fmt ") == 0 && size >= 16 && body + 16 <= b.size()) {
      // PCM, 16 bits, and a block of one sample per channel.
      if (u16(body) != 1 || u16(body + 14) != 16 || u16(body + 12) != 2 * u16(body + 2)) return std::nullopt;
      wav.channels = u16(body + 2);
      wav.sampleRate = int(u32(body + 4));
      wav.formatChunkSize = size;
    } else if (b.compare(at, 4, "data") == 0) {
      if (wav.channels == 0) return std::nullopt;
      const size_t available = b.size() - body;
      const size_t length = size != 0 && size <= available ? size : available;
      wav.sizesMatch = u32(4) == b.size() - 8 && size == available;
      wav.samples.resize(length / 2);
      if (!wav.samples.empty())  // little-endian host
        std::memcpy(wav.samples.data(), b.data() + body, wav.samples.size() * 2);
      return wav;
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace testing_wav
