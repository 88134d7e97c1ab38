// A raw render at full volume ("-v 1") in the linear mix ("-mix linear")
// read back as the volume levels that made it: in mono 2047 x (L0 + L1 - 15)
// gives L0 + L1 (0..30) for each frame, in stereo 4095 x (Ln - 8) gives L0
// and L1 in turn (0..15 each). And the samples each mix makes of a level.
#pragma once
#include <cmath>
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

// The two mixes' samples at `amplitude` (2047 x volume in mono, 4095 x volume
// in stereo, truncated): in mono of s = L0 + L1, in stereo of one channel's
// level L. The console's curve is written as its network gives it, in
// floating point, rounded to the nearest integer.
inline int LinearSample(int amplitude, bool stereo, int level) { return amplitude * (level - (stereo ? 8 : 15)); }
inline int ConsoleSample(int amplitude, bool stereo, int level) {
  const double l = level;
  return int(std::round(amplitude * (stereo ? 15 * 3 * l / (30 + l) - 8 : 30 * 2 * l / (30 + l) - 15)));
}

}  // namespace testing_levels
