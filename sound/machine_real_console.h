// The real console's copies of the processor, each compiled in a file of its
// own so that they build side by side: they are the largest functions of
// the player. The machine's records (machine_real_console.cpp) are made of
// them.
#pragma once
#include <cstdint>

#include "machine.h"
#include "sound_internal.h"

// The channels as they stand at the frame's time, or at the last audio
// register write if that came later.
struct OnTiaChannels {
  static ConsoleState& State() { return Cpu; }
  [[gnu::always_inline]] static void Levels(ConsoleState& state, int64_t due, int& left, int& right) {
    TiaChip& tia = state.Chips->Tia;
    AdvanceTiaAudio(tia, due);
    left = tia.Audio.Channels[0].Level;
    right = tia.Audio.Channels[1].Level;
  }
};

// RenderSamples on the real console, with its cartridge's banks
// (machine_real_console_render.cpp) and on the bus for a cartridge without
// banks (machine_fixed_cartridge_render.cpp).
int32_t RenderRealConsole(int32_t frames, int16_t* out);
int32_t RenderFixedCartridge(int32_t frames, int16_t* out);
