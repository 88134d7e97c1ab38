// A raw render at full volume ("-v 1") read back as the volume levels that
// made it: in mono 2047 x (L0 + L1 - 15) gives L0 + L1 (0..30) for each
// frame, in stereo 4095 x (Ln - 8) gives L0 and L1 in turn (0..15 each).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_levels {

constexpr int MonoAmplitude = 2047;
constexpr int StereoAmplitude = 4095;

// offLevel, if given, counts the samples that are no whole level: none, if
// the render was made at full volume from levels alone.
inline std::vector<int> LevelsOf(const std::string& raw, bool stereo, size_t* offLevel = nullptr) {
  const int amplitude = stereo ? StereoAmplitude : MonoAmplitude;
  const int offset = stereo ? 8 : 15;
  std::vector<int> levels;
  if (offLevel) *offLevel = 0;
  for (size_t at = 0; at + 1 < raw.size(); at += 2) {
    const int16_t sample = int16_t(uint8_t(raw[at]) | uint8_t(raw[at + 1]) << 8);
    if (offLevel && sample % amplitude != 0) ++*offLevel;
    levels.push_back(sample / amplitude + offset);
  }
  return levels;
}

}  // namespace testing_levels
