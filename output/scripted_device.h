// Test support: a scripted audio device in place of ALSA and the clock.
//
// Each step of the setup answers what the script says; positions, lock and
// restore results come from queues, one per call (the last position stays
// once the queue is down to it). Everything the device is asked and given is
// noted: the calls in order with their arguments and with how much standard
// output had been printed before each, the descriptors and formats, the
// buffer's bytes, and every byte that was unlocked into it after Play, which
// is what the device would have played.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sound_device.h"

struct ScriptedPosition {
  SoundResult result;
  uint32_t play;
  uint32_t write;
};

struct SoundScript {
  SoundResult create = SoundOk;
  SoundResult cooperativeLevel = SoundOk;
  SoundResult primary = SoundOk;
  SoundResult setFormat = SoundOk;
  SoundResult secondary = SoundOk;
  // A request for a buffer mixed by the device itself is refused with this,
  // as Windows since Vista and Wine refuse it; SoundOk grants it.
  SoundResult hardwareSecondary = SoundOk;
  SoundResult play = SoundOk;
  uint32_t capsBytes = 0;  // what GetCaps reports; 0: the buffer's length
  std::deque<SoundResult> locks;
  std::deque<SoundResult> restores;
  std::deque<ScriptedPosition> positions;

  std::vector<std::string> calls;
  std::vector<long> printedBefore;  // standard output's length before each call
  std::string deviceName;           // "(none)" for the default device
  SoundBufferDesc primaryDesc{};
  SoundBufferDesc secondaryDesc{};          // the last secondary request
  std::vector<uint32_t> secondaryFlags;     // the flags of each secondary request
  WaveFormat primaryFormat{};
  WaveFormat secondaryFormat{};
  bool secondaryHadFormat = false;
  std::vector<uint8_t> memory;    // the secondary buffer; 0xA5 when created
  std::vector<uint8_t> received;  // unlocked after Play, region 1 before region 2
  bool playing = false;
  int lockCount = 0;
  std::atomic<int> positionCalls{0};  // may be watched while the timing thread runs

  int Count(const std::string& call) const;
  // Index of the first call that starts with prefix, or -1.
  int Find(const std::string& prefix) const;
};

extern SoundScript Script;

// Empties Script, fills it with the defaults and puts the scripted device in
// place of the real ones; UseRealSound puts them back.
void UseScriptedSound();
void UseRealSound();
