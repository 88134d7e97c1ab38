#include "tia_audio.h"

#include <cstring>

#include "bus.h"

// The two ticks of a line, in colour clocks (3 a cycle) from its start.
constexpr int64_t ColourClocksPerLine = 3 * CyclesPerScanLine;
constexpr int64_t FirstTick = 37;
constexpr int64_t SecondTick = 149;

// Audio ticks in the first `elapsed` cycles after the reset. A tick inside a
// cycle has happened once that cycle has: the access of the cycle that holds
// colour clock 37 comes after the tick.
static int64_t AudioTicksIn(int64_t elapsed) {
  const int64_t clocks = 3 * elapsed;
  const int64_t inLine = clocks % ColourClocksPerLine;
  return 2 * (clocks / ColourClocksPerLine) + (inLine > FirstTick) + (inLine > SecondTick);
}

// The CycleCount from which tick number `tick` (0 the first) has happened:
// the count of the cycle that holds its colour clock, one cycle on.
static int64_t TickCount(int64_t cyclePeriod, int64_t tick) {
  const uint64_t clock = uint64_t(tick) / 2 * ColourClocksPerLine + (tick & 1 ? SecondTick : FirstTick);
  return cyclePeriod - int64_t(clock / 3 + 1);
}

// AUDC powers on as 0, so the counters are as AUDC 0 leaves them, full of
// 1s: a DAC program is heard from the first tick.
void ResetTia(TiaChip& tia, int64_t cyclePeriod) {
  std::memset(tia.WriteRegisters, 0, sizeof tia.WriteRegisters);
  TiaAudio& audio = tia.Audio;
  audio = TiaAudio{};
  audio.CyclePeriod = cyclePeriod;
  for (AudioChannel& channel : audio.Channels) {
    channel.Noise = 0x1F;
    channel.Pulse = 0x0F;
  }
  audio.NextTickCount = TickCount(cyclePeriod, 0);
}

// AUDC 0 only fills the registers with 1s (ClockAudioCounters, below): once
// they are full, as at power-on, a DAC program's passes change nothing, and
// its channel's level is AUDV. The callers ask Clocked first, so that such a
// channel costs no call at every tick.
[[gnu::always_inline]] static inline bool Clocked(const AudioChannel& channel, uint8_t audc) {
  return audc != 0 || channel.Noise != 0x1F || channel.Pulse != 0x0F;
}

// The counters as the chip wires them, written here as two shift registers
// moving towards bit 0, each taking a new bit 4 (the 5-bit) or bit 3 (the
// 4-bit) at a pass:
// - the 5-bit counter feeds back bit 0 XOR bit 2 (x^5 + x^3 + 1, 31 states);
//   in mode 8 it takes bit 0 of both registers instead, and the two make one
//   9-bit register (x^9 + x^5 + 1, 511 states);
// - AUDC bits 0-1 say when the 4-bit counter moves: at every pass (0, 1),
//   at the two of the 5-bit counter's 31 states that are 2 and 3 in this
//   bit order (2), or when its bit 0 is 1 (3);
// - AUDC bits 2-3 say what it takes in: its own feedback, bit 0 XOR bit 1
//   (x^4 + x^3 + 1, 15 states) (0); its bit 3 inverted, a toggle (1); the
//   5-bit counter's bit 0 (2); its bit 1 inverted, a 3-stage Johnson count
//   of period 6 (3).
// An all-zero polynomial counter takes in a 1, and the Johnson count leaves
// its one other cycle (010 and 101). AUDC 0 fills both registers with 1s:
// the level is then AUDV, the console's DAC.
static void ClockAudioCounters(AudioChannel& channel, uint8_t audc) {
  const unsigned noise = channel.Noise;
  const unsigned pulse = channel.Pulse;
  const unsigned noiseOut = noise & 1;

  bool pulseMoves = true;
  switch (audc & 0x03) {
    case 2: pulseMoves = noise == 0x02 || noise == 0x03; break;
    case 3: pulseMoves = noiseOut != 0; break;
  }

  unsigned pulseIn = 1;
  switch (audc >> 2) {
    case 0: pulseIn = audc == 0 ? 1 : (pulse == 0 ? 1 : (pulse ^ pulse >> 1) & 1); break;
    case 1: pulseIn = ~pulse >> 3 & 1; break;
    case 2: pulseIn = noiseOut; break;
    case 3: pulseIn = (pulse >> 1 & 7) == 0x02 ? 0 : (~pulse >> 1 & 1); break;
  }

  unsigned noiseIn;
  if (audc == 0) {
    noiseIn = 1;
  } else if (audc == 8) {
    noiseIn = noise == 0 && pulse == 0 ? 1 : (noiseOut ^ pulse) & 1;
  } else {
    noiseIn = noise == 0 ? 1 : (noise ^ noise >> 2) & 1;
  }

  channel.Noise = uint8_t(noise >> 1 | noiseIn << 4);
  if (pulseMoves) channel.Pulse = uint8_t(pulse >> 1 | pulseIn << 3);
}

// One tick of one channel: the divider counts, and passes the tick on to
// the counters when it matches AUDF; above a newly lowered AUDF it runs on
// to 31 and wraps first. The level is latched at every tick.
[[gnu::always_inline]] static inline void TickChannel(AudioChannel& channel, uint8_t audc, uint8_t audf, uint8_t audv) {
  if (channel.Divider == audf) {
    if (Clocked(channel, audc)) ClockAudioCounters(channel, audc);
    channel.Divider = 0;
  } else {
    channel.Divider = uint8_t((channel.Divider + 1) & 0x1F);
  }
  channel.Level = uint8_t((channel.Pulse & 1) * audv);
}

// Runs `ticks` ticks of one channel at once. Between passes the divider only
// counts, so the ticks up to each pass are skipped in one step.
static void RunChannel(AudioChannel& channel, int64_t ticks, uint8_t audc, uint8_t audf, uint8_t audv) {
  int64_t untilPass = channel.Divider <= audf ? audf - channel.Divider + 1 : 31 - channel.Divider + 1 + audf + 1;
  // Passes that change nothing: only where the divider ends up matters.
  if (!Clocked(channel, audc) && ticks >= untilPass) {
    ticks = (ticks - untilPass) % (audf + 1);
    channel.Divider = 0;
    untilPass = audf + 1;
  }
  while (ticks >= untilPass) {
    ticks -= untilPass;
    ClockAudioCounters(channel, audc);
    channel.Divider = 0;
    untilPass = audf + 1;
  }
  // Fewer ticks than the next pass needs: the divider counts them, wrapping
  // at 31 (only above AUDF, where it cannot match on the way).
  channel.Divider = uint8_t((channel.Divider + ticks) & 0x1F);
  channel.Level = uint8_t((channel.Pulse & 1) * audv);
}

// Nearly every call has one tick to run (a frame is due between two ticks,
// or a register is written): those run one by one, the next tick's count
// worked out from the last. A longer stretch, of a slow sample rate or a
// long WSYNC, runs in one go.
constexpr int64_t TicksOneByOne = 4;

void RunTiaAudio(TiaChip& tia, int64_t count) {
  TiaAudio& audio = tia.Audio;
  uint8_t audc[2], audf[2], audv[2];
  for (int c = 0; c < 2; c++) {
    audc[c] = tia.WriteRegisters[AUDC0 + c];
    audf[c] = tia.WriteRegisters[AUDF0 + c];
    audv[c] = tia.WriteRegisters[AUDV0 + c];
  }
  for (int run = 0; run < TicksOneByOne; run++) {
    for (int c = 0; c < 2; c++) TickChannel(audio.Channels[c], audc[c], audf[c], audv[c]);
    audio.Ticks++;
    audio.NextTickCount = TickCount(audio.CyclePeriod, audio.Ticks);
    if (count > audio.NextTickCount) return;
  }
  const int64_t ticks = AudioTicksIn(audio.CyclePeriod - count) - audio.Ticks;
  for (int c = 0; c < 2; c++) RunChannel(audio.Channels[c], ticks, audc[c], audf[c], audv[c]);
  audio.Ticks += ticks;
  audio.NextTickCount = TickCount(audio.CyclePeriod, audio.Ticks);
}
