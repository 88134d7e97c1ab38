// Test support: a scripted playback device in place of ALSA and the clock.
//
// Each step of the setup answers what the script says; positions, lock and
// restore results come from queues, one per call (the last position stays
// once the queue is down to it). What the device is given is kept: the mix's
// format, every stream request, the buffer's bytes as they were when play
// began, and every byte that was unlocked into it after Play, which is what
// the device would have played.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sound_device.h"

struct ScriptedPosition {
  SoundStatus status;
  uint32_t play;
  uint32_t write;
};

struct SoundScript {
  SoundStatus open = SoundStatus::Ok;
  SoundStatus priority = SoundStatus::Ok;
  SoundStatus mix = SoundStatus::Ok;
  SoundStatus setFormat = SoundStatus::Ok;
  SoundStatus stream = SoundStatus::Ok;
  // A request for a stream mixed by the device itself is refused with this,
  // as Windows since Vista and Wine refuse it; Ok grants it.
  SoundStatus deviceMixedStream = SoundStatus::Ok;
  SoundStatus play = SoundStatus::Ok;
  uint32_t sizeBytes = 0;  // what Size reports; 0: the buffer's length
  std::deque<SoundStatus> locks;
  std::deque<SoundStatus> restores;
  std::deque<ScriptedPosition> positions;

  std::string deviceName;        // "(none)" for the default device
  long printedAtMixClose = -1;   // standard output's length when the mix was closed
  StreamFormat mixFormat{};
  std::vector<StreamRequest> streamRequests;
  std::vector<uint8_t> memory;        // the stream's buffer; 0xA5 when made
  std::vector<uint8_t> memoryAtPlay;  // the buffer when Play came
  std::vector<uint8_t> received;      // unlocked after Play, the first region before the second
  bool playing = false;
  int restoreCount = 0;
  int closed = 0;                     // streams and devices closed
  std::atomic<int> positionCalls{0};  // may be watched while the timing thread runs
};

extern SoundScript Script;

// Empties Script, fills it with the defaults and puts the scripted device in
// place of the real ones; UseRealSound puts them back.
void UseScriptedSound();
void UseRealSound();
