// The TIA of the real console ("-tia"): its write registers, and its two
// audio channels, each with the divider, the 5-bit and 4-bit polynomial
// counters and their chaining, which AUDC, AUDF and AUDV drive.
//
// The audio clock ticks twice a scan line, at colour clocks 37 and 149 of
// the line's 228 (31,440 ticks a second). At each tick a channel's divider
// counts; every AUDF + 1 ticks it passes one on to the counters, whose bit
// is the channel's waveform. AUDC and AUDF therefore act at the ticks: a
// write to them changes neither the divider nor the counters, and the first
// tick after it runs with the new value. AUDV gates the output directly: a
// channel's level is its waveform bit times AUDV as it stands, so a volume
// write is heard from the colour clock of the write on.
//
// Every access is timed at the end of its instruction (the core charges the
// whole cost first), and so is every write here. A sample is taken once an
// instruction ends at or after its time (sound_internal.h), so the writes of
// that last instruction may come after the sample's time: the chip keeps
// what a sample before them needs. A volume write keeps the volume it
// replaced and its count; a write to AUDC or AUDF waits as pending until
// time reaches its count, and only then reaches the channel. Only the last
// instruction's writes can lie beyond a sample still to be taken, so one of
// each is enough.
//
// Nothing is stepped per cycle: RunTiaAudio brings both channels up to a
// cycle count, running the ticks since the last call in one go, when a frame
// is due (AdvanceTiaAudio, real_console.h) or a pending write is overtaken.
// A channel whose ticks cannot change its counters (AUDC 0 with the counters
// full of 1s, a DAC) is not ticked: only its divider would move, and that is
// worked out in one step when a write makes the channel count again. With
// both channels so, no tick is ever due. Only the thread that steps the
// console calls these.
#pragma once
#include <cstdint>

struct AudioChannel {
  uint8_t Divider;    // counts the ticks up to AUDF, 0..31
  uint8_t Noise;      // the 5-bit polynomial counter
  uint8_t Pulse;      // the 4-bit counter: its bit 0 is the waveform
  uint8_t Control;    // AUDC as the channel's ticks use it (a pending write not yet)
  uint8_t Frequency;  // AUDF, likewise
  uint8_t Volume;     // AUDV
  uint8_t Level;      // the waveform bit times Volume: the output, 0..15
  // While the channel does not tick: the ticks its divider has counted since
  // the reset.
  int64_t Ticks;
};

struct TiaAudio {
  AudioChannel Channels[2];
  // The CycleCount from which RunTiaAudio has something to do: the next tick
  // of a ticking channel, or the pending write, whichever comes first; the
  // lowest count when there is neither.
  int64_t NextEventCount;
  int64_t NextTickCount;  // the CycleCount from which tick number NextTick has happened
  int64_t NextTick;       // the next tick to run, while a channel ticks
  int64_t PendingCount;   // the pending AUDC or AUDF write's count; the lowest count if none
  int64_t CyclePeriod;    // the processor's, at the reset: the ticks' origin
  // The last volume write: its CycleCount (samples at or after it hear it),
  // its channel and the volume it replaced there.
  int64_t VolumeCount;
  uint8_t VolumeChannel;
  uint8_t VolumeBefore;
  uint8_t Ticking;        // bit c: channel c's ticks can change its counters
  uint8_t PendingRegister;
  uint8_t PendingValue;   // masked as the register keeps it
};

struct TiaChip {
  // The last value written to each of the 64 write registers, by register
  // number (bus.h: TiaRegister), masked to the bits the register keeps
  // (TiaWriteMask). WSYNC keeps nothing.
  uint8_t WriteRegisters[64];
  TiaAudio Audio;
  // The program's frames (tv_system.h): the VSYNC starts since power-on,
  // and the CycleCounts of the last RecentStarts of them, start n at
  // n % RecentStarts, so that a look every RecentStarts instructions or
  // fewer misses none (an instruction makes one start at most).
  static constexpr int RecentStarts = 16;
  int64_t VsyncStarts;
  int64_t RecentVsyncStarts[RecentStarts];
};

// Power-on: the write registers 0; the counters as AUDC 0 leaves them (all
// 1s), the divider at 0, no tick run.
void ResetTia(TiaChip& tia, int64_t cyclePeriod);

// Runs every tick before cycle count `count` (CycleCount's units: counting
// down from CyclePeriod) that has not run yet, and the pending write where
// `count` has reached it. Called through AdvanceTiaAudio (real_console.h),
// which first asks whether anything is due at all.
void RunTiaAudio(TiaChip& tia, int64_t count);

// A write to AUDC0, AUDC1, AUDF0 or AUDF1 (register `r`, `value` masked)
// at cycle count `count`: pending until time reaches it. The bus stores the
// write register itself.
void WriteTiaControl(TiaChip& tia, uint8_t r, uint8_t value, int64_t count);

// A write of `value` (`kept` as the register keeps it) to any of the six
// audio registers at cycle count `count`, out of line: logged where a log
// is on (audio_write_log.h), then WriteTiaVolume's or WriteTiaControl's.
void WriteTiaAudio(TiaChip& tia, uint8_t r, uint8_t value, uint8_t kept, int64_t count);

// The passes of a channel's counters that one cycle of its waveform takes in
// mode `audc` (0..15), from the channel model itself (ClockAudioCounters,
// tia_audio.cpp), once the counters have settled into the cycle they keep
// from power-on; 0 where the waveform bit never changes (the DAC modes). A
// pass comes every AUDF + 1 ticks, so the tone's fundamental is the audio
// clock / ((AUDF + 1) x the period).
int TiaWaveformPeriod(uint8_t audc);

// A write of AUDV (`value`, masked) to channel `c` at cycle count `count`.
// The volume it replaces is kept for the samples before the write. A
// read-modify-write stores twice at one count; the samples before it keep
// the volume from before the instruction.
[[gnu::always_inline]] inline void WriteTiaVolume(TiaChip& tia, int c, uint8_t value, int64_t count) {
  TiaAudio& audio = tia.Audio;
  AudioChannel& channel = audio.Channels[c];
  audio.VolumeBefore = audio.VolumeCount == count ? audio.VolumeBefore : channel.Volume;
  audio.VolumeCount = count;
  audio.VolumeChannel = uint8_t(c);
  channel.Volume = value;
  channel.Level = channel.Pulse & 1 ? value : 0;
}

// Both channels' levels, 0..15, at cycle count `count`, once RunTiaAudio has
// brought the channels there: each one's waveform bit times AUDV as it stood
// then. Only the last volume write can come after a sample still to be taken.
[[gnu::always_inline]] inline void TiaLevels(const TiaChip& tia, int64_t count, int& left, int& right) {
  const TiaAudio& audio = tia.Audio;
  left = audio.Channels[0].Level;
  right = audio.Channels[1].Level;
  if (count > audio.VolumeCount) [[unlikely]] {
    const int level = audio.Channels[audio.VolumeChannel].Pulse & 1 ? audio.VolumeBefore : 0;
    (audio.VolumeChannel ? right : left) = level;
  }
}
