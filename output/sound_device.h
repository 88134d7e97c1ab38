// The audio layer: a playback device with one looping stream buffer, the few
// operations that the device setup and the timing thread use, and nothing else.
//
// A device is opened once by DirectSoundCreate; it makes a primary buffer
// (whose only use is to take the output format) and the looping secondary
// buffer that is played. Results are SoundResult codes: negative fails, 0 is
// success. Three implementations stand behind it, chosen by the device name:
//   null        ALSA's "default" PCM
//   "null"      a silent device whose play position follows the monotonic clock
//   other names that ALSA PCM
// and a test can put its own opener in place of all three (OutputSeam.OpenDevice
// in output_internal.h).
//
// Threads: the main thread opens the device, creates and clears the buffer and
// starts it; from then on the timing thread alone locks, unlocks, restores and
// asks for positions, until the main thread releases everything after the
// timing thread has ended. No operation on a playing buffer blocks, allocates
// or prints: what the device cannot take yet waits in the looping buffer, and
// an underrun is recovered and counted in SoundUnderruns.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

using SoundResult = int32_t;
constexpr SoundResult SoundOk = 0;
constexpr SoundResult SoundFailed = static_cast<int32_t>(0x80004005);
constexpr SoundResult SoundInvalidParam = static_cast<int32_t>(0x80070057);
constexpr SoundResult SoundInvalidCall = static_cast<int32_t>(0x88780032);
constexpr SoundResult SoundNoDriver = static_cast<int32_t>(0x88780078);
constexpr SoundResult SoundBadFormat = static_cast<int32_t>(0x88780064);
// The buffer's memory (the device behind it) was taken away; Restore brings
// it back, and every Lock reports this until then.
constexpr SoundResult SoundBufferLost = static_cast<int32_t>(0x88780096);

// Cooperative levels.
constexpr uint32_t CooperativeNormal = 1;
constexpr uint32_t CooperativePriority = 2;

// Buffer flags (dwFlags of a descriptor or of the caps).
constexpr uint32_t BufferPrimary = 0x00001;
constexpr uint32_t BufferLocHardware = 0x00004;       // mixed by the device itself
constexpr uint32_t BufferGlobalFocus = 0x08000;       // audible without the input focus
constexpr uint32_t BufferGetCurrentPosition2 = 0x10000;  // exact play position

constexpr uint32_t PlayLooping = 0x1;
constexpr uint16_t WaveFormatPcm = 1;

struct WaveFormat {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};

// dwSize names the form of the record that the caller filled in: 20 is the
// form without a 3-D algorithm field, the only one this layer knows.
constexpr uint32_t BufferDescSize = 20;
struct SoundBufferDesc {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwBufferBytes;  // 0 for the primary buffer
  uint32_t dwReserved;
  const WaveFormat* lpwfxFormat;  // none for the primary buffer
};

constexpr uint32_t BufferCapsSize = 20;
struct SoundBufferCaps {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwBufferBytes;
  uint32_t dwUnlockTransferRate;
  uint32_t dwPlayCpuOverhead;
};

// Who owns the cooperative level. The program has no window: the desktop's
// stands in (on Linux a fixed token).
using WindowHandle = const void*;
WindowHandle DesktopWindow();

class SoundBuffer {
 public:
  // Primary buffer only.
  virtual SoundResult SetFormat(const WaveFormat* format) = 0;
  // caps->dwSize must be BufferCapsSize.
  virtual SoundResult GetCaps(SoundBufferCaps* caps) = 0;
  // Region 1 starts at offset and reaches at most to the end of the buffer;
  // region 2 (none when the request does not wrap) starts at the beginning;
  // their lengths add up to bytes.
  virtual SoundResult Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* length1,
                           void** region2, uint32_t* length2, uint32_t flags) = 0;
  // Takes the regions exactly as Lock gave them. On a playing buffer, what
  // was written from the write position on is queued for the device.
  virtual SoundResult Unlock(void* region1, uint32_t length1, void* region2, uint32_t length2) = 0;
  virtual SoundResult Restore() = 0;
  // Only looping play is offered: reserved 0, priority 0, PlayLooping.
  virtual SoundResult Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
  // Either place may be none. The bytes from the write position forward to
  // the play position are free to be written.
  virtual SoundResult GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  // Ends playing and frees the buffer; the pointer is dead afterwards.
  virtual uint32_t Release() = 0;

 protected:
  ~SoundBuffer() = default;
};

class SoundDevice {
 public:
  virtual SoundResult SetCooperativeLevel(WindowHandle window, uint32_t level) = 0;
  // outer must be none.
  virtual SoundResult CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer,
                                        void* outer) = 0;
  // Buffers are released before their device.
  virtual uint32_t Release() = 0;

 protected:
  ~SoundDevice() = default;
};

// device: the device name, or none for the system's default output.
SoundResult DirectSoundCreate(const char* device, SoundDevice** created, void* outer);

// Underruns recovered since the process started, on whatever device: counted
// by the device's operations on the timing thread, read by anyone.
extern std::atomic<uint32_t> SoundUnderruns;

// What the last failing device operation tried and why it failed, e.g.
// "snd_pcm_open(\"default\"): No such file or directory"; empty when none
// failed. The setup's messages are fixed, so this is for tests and reports.
std::string SoundDeviceError();

// The implementations behind the names: the clock device (sound_device.cpp)
// and the system's own, chosen by the build: ALSA (alsa_device.cpp) or
// DirectSound (dsound_device.cpp). None for the system's default output.
SoundResult OpenClockDevice(SoundDevice** created);
SoundResult OpenSystemDevice(const char* name, SoundDevice** created);
