#include "tia_audio.h"

#include <cstring>

#include "audio_write_log.h"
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

// Ticks 37 and 149 fall in cycles 12 and 49 of the line: from an even tick
// to the next the cycle count moves on 37, from an odd one 39 (76 - 49 + 12).
// Neither is a cycle's first colour clock (37 and 149 are not multiples of
// 3), so a sample, taken at the first colour clock of its cycle, never meets
// a tick on the same clock.
static_assert(FirstTick / 3 == 12 && SecondTick / 3 == 49 && FirstTick % 3 != 0 && SecondTick % 3 != 0);
[[gnu::always_inline]] static inline int64_t CyclesToNextTick(int64_t tick) { return 37 + 2 * (tick & 1); }

// AUDC powers on as 0, so the counters are as AUDC 0 leaves them, full of
// 1s: a DAC program is heard from the first tick, and neither channel ticks.
void ResetTia(TiaChip& tia, int64_t cyclePeriod) {
  std::memset(tia.WriteRegisters, 0, sizeof tia.WriteRegisters);
  tia.VsyncStarts = 0;
  std::memset(tia.RecentVsyncStarts, 0, sizeof tia.RecentVsyncStarts);
  TiaAudio& audio = tia.Audio;
  audio = TiaAudio{};
  audio.CyclePeriod = cyclePeriod;
  for (AudioChannel& channel : audio.Channels) {
    channel.Noise = 0x1F;
    channel.Pulse = 0x0F;
  }
  audio.VolumeCount = cyclePeriod;
  audio.NextTickCount = TickCount(cyclePeriod, 0);
  audio.PendingCount = INT64_MIN;
  audio.NextEventCount = INT64_MIN;
}

// AUDC 0 only fills the registers with 1s (ClockAudioCounters, below): once
// they are full, as at power-on, a DAC program's passes change nothing, and
// its channel's level is AUDV.
[[gnu::always_inline]] static inline bool Clocked(const AudioChannel& channel) {
  return channel.Control != 0 || channel.Noise != 0x1F || channel.Pulse != 0x0F;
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
static void ClockAudioCounters(AudioChannel& channel) {
  const unsigned audc = channel.Control;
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
  channel.Level = channel.Pulse & 1 ? channel.Volume : 0;
}

// One tick of a ticking channel: the divider counts, and passes the tick on
// to the counters when it matches AUDF; above a newly lowered AUDF it runs
// on to 31 and wraps first. Says whether the channel still ticks: a DAC's
// channel stops once its counters are full.
[[gnu::always_inline]] static inline bool TickChannel(AudioChannel& channel) {
  if (channel.Divider != channel.Frequency) {
    channel.Divider = uint8_t((channel.Divider + 1) & 0x1F);
    return true;
  }
  channel.Divider = 0;
  ClockAudioCounters(channel);
  return Clocked(channel);
}

// Runs `ticks` ticks of one channel at once. Between passes the divider only
// counts, so the ticks up to each pass are skipped in one step.
static void RunChannel(AudioChannel& channel, int64_t ticks) {
  const uint8_t audf = channel.Frequency;
  int64_t untilPass = channel.Divider <= audf ? audf - channel.Divider + 1 : 31 - channel.Divider + 1 + audf + 1;
  // Passes that change nothing: only where the divider ends up matters.
  if (!Clocked(channel) && ticks >= untilPass) {
    ticks = (ticks - untilPass) % (audf + 1);
    channel.Divider = 0;
    untilPass = audf + 1;
  }
  while (ticks >= untilPass) {
    ticks -= untilPass;
    ClockAudioCounters(channel);
    channel.Divider = 0;
    untilPass = audf + 1;
  }
  // Fewer ticks than the next pass needs: the divider counts them, wrapping
  // at 31 (only above AUDF, where it cannot match on the way).
  channel.Divider = uint8_t((channel.Divider + ticks) & 0x1F);
}

// Brings a channel that does not tick up to tick number `tick`: its divider
// alone has moved.
static void CatchUp(AudioChannel& channel, int64_t tick) {
  if (tick > channel.Ticks) RunChannel(channel, tick - channel.Ticks);
  channel.Ticks = tick;
}

// Nearly every call has one tick to run (a frame is due between two ticks):
// those run one by one, each tick's count the last one's moved on. A longer
// stretch, of a slow sample rate or a long WSYNC, runs in one go.
constexpr int TicksOneByOne = 4;

// Every tick that has happened by `count`, on the ticking channels.
[[gnu::always_inline]] static inline void RunTicks(TiaAudio& audio, int64_t count) {
  if (audio.Ticking == 0 || count > audio.NextTickCount) return;
  unsigned ticking = audio.Ticking;
  int64_t tick = audio.NextTick, tickCount = audio.NextTickCount;
  AudioChannel& first = audio.Channels[0];
  AudioChannel& second = audio.Channels[1];
  int run = 0;
  do {
    if (ticking & 1 && !TickChannel(first)) {
      ticking &= ~1u;
      first.Ticks = tick + 1;
    }
    if (ticking & 2 && !TickChannel(second)) {
      ticking &= ~2u;
      second.Ticks = tick + 1;
    }
    tickCount -= CyclesToNextTick(tick);
    tick++;
  } while (count <= tickCount && ++run < TicksOneByOne);
  if (count <= tickCount) {
    const int64_t end = AudioTicksIn(audio.CyclePeriod - count);
    for (int c = 0; c < 2; c++) {
      if (ticking >> c & 1) {
        RunChannel(audio.Channels[c], end - tick);
        if (!Clocked(audio.Channels[c])) {
          ticking &= ~(1u << c);
          audio.Channels[c].Ticks = end;
        }
      }
    }
    tick = end;
    tickCount = TickCount(audio.CyclePeriod, tick);
  }
  audio.Ticking = uint8_t(ticking);
  audio.NextTick = tick;
  audio.NextTickCount = tickCount;
}

// The pending write reaches its channel, at its count: the ticks up to it
// have run. A channel that did not tick catches up with its divider first,
// under the AUDF it had, and starts ticking if the write makes it count.
static void ApplyPendingWrite(TiaAudio& audio) {
  const uint8_t r = audio.PendingRegister;
  AudioChannel& channel = audio.Channels[(r - AUDC0) & 1];
  const int c = int(&channel - audio.Channels);
  if (!(audio.Ticking >> c & 1)) {
    const int64_t tick = AudioTicksIn(audio.CyclePeriod - audio.PendingCount);
    CatchUp(channel, tick);
  }
  if (r <= AUDC1) {
    channel.Control = audio.PendingValue;
  } else {
    channel.Frequency = audio.PendingValue;
  }
  if (Clocked(channel) && !(audio.Ticking >> c & 1)) {
    if (audio.Ticking == 0) {
      audio.NextTick = channel.Ticks;
      audio.NextTickCount = TickCount(audio.CyclePeriod, channel.Ticks);
    }
    audio.Ticking |= uint8_t(1 << c);
  }
  audio.PendingCount = INT64_MIN;
}

static void UpdateNextEvent(TiaAudio& audio) {
  const int64_t tick = audio.Ticking ? audio.NextTickCount : INT64_MIN;
  audio.NextEventCount = tick > audio.PendingCount ? tick : audio.PendingCount;
}

void RunTiaAudio(TiaChip& tia, int64_t count) {
  TiaAudio& audio = tia.Audio;
  if (count <= audio.PendingCount) [[unlikely]] {
    RunTicks(audio, audio.PendingCount);
    ApplyPendingWrite(audio);
  }
  RunTicks(audio, count);
  UpdateNextEvent(audio);
}

// Writes of earlier instructions are all behind every sample still to be
// taken, so the one pending is applied now; a read-modify-write's second
// store, at the same count, replaces its first.
void WriteTiaControl(TiaChip& tia, uint8_t r, uint8_t value, int64_t count) {
  TiaAudio& audio = tia.Audio;
  if (audio.PendingCount != INT64_MIN && audio.PendingCount != count) RunTiaAudio(tia, audio.PendingCount);
  audio.PendingCount = count;
  audio.PendingRegister = r;
  audio.PendingValue = value;
  UpdateNextEvent(audio);
}

// Every state of the two counters recurs within 512 passes (9 bits), so
// after that many the channel is in the cycle it keeps; the cycle's length
// is then counted, and the waveform's period is the shortest shift of its
// bits over that cycle that gives the same bits.
int TiaWaveformPeriod(uint8_t audc) {
  AudioChannel channel{};
  channel.Control = uint8_t(audc & 0x0F);
  channel.Noise = 0x1F;
  channel.Pulse = 0x0F;
  channel.Volume = 1;
  constexpr int States = 512;
  for (int i = 0; i < States; i++) ClockAudioCounters(channel);
  const uint8_t noise = channel.Noise, pulse = channel.Pulse;
  uint8_t bits[States];
  int length = 0;
  do {
    ClockAudioCounters(channel);
    bits[length++] = channel.Pulse & 1;
  } while (length < States && (channel.Noise != noise || channel.Pulse != pulse));
  for (int period = 1; period <= length; period++) {
    if (length % period) continue;
    bool repeats = true;
    for (int i = period; i < length && repeats; i++) repeats = bits[i] == bits[i - period];
    if (!repeats) continue;
    if (period > 1) return period;
    return 0;  // one bit over and over: no waveform, the level is AUDV's
  }
  return length;
}

void WriteTiaAudio(TiaChip& tia, uint8_t r, uint8_t value, uint8_t kept, int64_t count) {
  if (AudioWriteLogOn) LogAudioWrite(count, unsigned(r - AUDC0), value);
  if (r >= AUDV0) {
    WriteTiaVolume(tia, r - AUDV0, kept, count);
  } else {
    WriteTiaControl(tia, r, kept, count);
  }
}
