// The real console's copies of the processor, each compiled in a file of its
// own so that they build side by side: they are the largest functions of
// the player. The machine's records (machine_real_console.cpp) are made of
// them.
#pragma once
#include <cstdint>

#include "machine.h"
#include "sound_internal.h"

// The channels as they stand at the frame's first colour clock, even where
// the instruction that made it due wrote to them later (tia_audio.h).
struct OnTiaChannels {
  static ConsoleState& State() { return Cpu; }
  // The writes of the instruction after a call's last frame would come after
  // the next call's first frames: the call ends at its last frame instead.
  static constexpr bool EndsAtItsLastFrame = true;
  [[gnu::always_inline]] static void Levels(ConsoleState& state, int64_t due, int& left, int& right) {
    TiaChip& tia = state.Chips->Tia;
    AdvanceTiaAudio(tia, due);
    TiaLevels(tia, due, left, right);
  }
};

// RenderSamples on the real console, with its cartridge's banks
// (machine_real_console_render.cpp) and on the bus for a cartridge without
// banks (machine_fixed_cartridge_render.cpp).
int32_t RenderRealConsole(int32_t frames, int16_t* out);
int32_t RenderFixedCartridge(int32_t frames, int16_t* out);
