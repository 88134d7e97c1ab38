// The audio layer: a playback device with one looping stream buffer, the few
// operations that the device setup and the timing thread use, and nothing else.
//
// A device is opened once by OpenPlaybackDevice. It is asked for priority use,
// its output mix is given the output format, and it makes the looping stream
// buffer that is played. Every operation but Close answers a SoundStatus. Three
// implementations stand behind the opener, chosen by the device name:
//   none        the system's default output (ALSA's "default" PCM, or
//               DirectSound's primary device)
//   "null"      a silent device whose play position follows the monotonic clock
//   other names that ALSA PCM, or the DirectSound device whose description
//               holds the name
// and a test can put its own opener in place of all three (OutputSeam.OpenDevice
// in output_internal.h).
//
// Threads: the main thread opens the device, opens and clears the stream and
// starts it; from then on the timing thread alone locks, unlocks, restores and
// asks for positions, until the main thread closes everything after the
// timing thread has ended. No operation on a playing stream blocks, allocates
// or prints: what the device cannot take yet waits in the looping buffer, and
// an underrun is recovered and counted in SoundUnderruns.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

enum class SoundStatus : uint8_t {
  Ok,
  // Done, with a remark of the system's own (DirectSound's success codes
  // other than plain success): good enough to go on, not to count as Ok.
  Remarked,
  Failed,
  BadRequest,  // an argument out of range
  BadCall,     // not an operation of this object, or not now
  NoDevice,
  BadFormat,
  // The stream's memory (the device behind it) was taken away; Restore
  // brings it back, and every Lock reports this until then.
  Lost,
};
constexpr bool Succeeded(SoundStatus status) {
  return status == SoundStatus::Ok || status == SoundStatus::Remarked;
}

// Always signed 16-bit little-endian PCM, channels interleaved.
struct StreamFormat {
  uint16_t channels;  // 1 or 2
  uint32_t sampleRate;
};
constexpr uint32_t FrameBytesOf(const StreamFormat& format) { return 2u * format.channels; }

struct StreamRequest {
  StreamFormat format;
  uint32_t bytes;  // the looping buffer's length: whole frames
  // A buffer that the device mixes itself rather than one mixed in software.
  bool mixedByDevice;
};

// What Lock gives: the first region starts at the offset asked for and
// reaches at most to the end of the buffer; the second (none when the
// request does not wrap) starts at the beginning. Their lengths add up to
// the bytes asked for.
struct LockedRegions {
  void* first = nullptr;
  uint32_t firstBytes = 0;
  void* second = nullptr;
  uint32_t secondBytes = 0;
};

// The looping stream buffer. Positions are byte offsets into it; the bytes
// from the write position forward to the play position are free to be
// written.
class StreamBuffer {
 public:
  // The length the device gave the buffer.
  virtual SoundStatus Size(uint32_t* bytes) = 0;
  virtual SoundStatus Lock(uint32_t offset, uint32_t bytes, LockedRegions* regions) = 0;
  // Takes the regions exactly as Lock gave them. On a playing stream, what
  // was written from the write position on is queued for the device.
  virtual SoundStatus Unlock(const LockedRegions& regions) = 0;
  virtual SoundStatus Restore() = 0;
  // Plays the buffer round and round from its start.
  virtual SoundStatus Play() = 0;
  // Either place may be none.
  virtual SoundStatus Positions(uint32_t* play, uint32_t* write) = 0;
  // Ends playing and frees the stream; the pointer is dead afterwards.
  virtual void Close() = 0;

 protected:
  ~StreamBuffer() = default;
};

// The device's own mix of its streams, whose only use is to take the format
// the device plays out.
class OutputMix {
 public:
  virtual SoundStatus SetFormat(const StreamFormat& format) = 0;
  virtual void Close() = 0;

 protected:
  ~OutputMix() = default;
};

class PlaybackDevice {
 public:
  // Priority use: the program may set the device's output format.
  virtual SoundStatus RequestPriority() = 0;
  virtual SoundStatus OpenMix(OutputMix** mix) = 0;
  virtual SoundStatus OpenStream(const StreamRequest& request, StreamBuffer** stream) = 0;
  // Its mix and stream are closed before the device.
  virtual void Close() = 0;

 protected:
  ~PlaybackDevice() = default;
};

// name: the device name, or none for the system's default output.
SoundStatus OpenPlaybackDevice(const char* name, PlaybackDevice** opened);

// Underruns recovered since the process started, on whatever device: counted
// by the device's operations on the timing thread, read by anyone.
extern std::atomic<uint32_t> SoundUnderruns;

// What the last failing device operation tried and why it failed, e.g.
// "snd_pcm_open(\"default\"): No such file or directory", with the control
// characters of a device name shown as \xHH; empty when none failed. The
// setup's messages are fixed, so this is for tests and reports.
std::string SoundDeviceError();

// The implementations behind the names: the clock device (clock_device.cpp)
// and the system's own, chosen by the build: ALSA (alsa_device.cpp) or
// DirectSound (dsound_device.cpp). name: none for the system's default output.
SoundStatus OpenClockDevice(PlaybackDevice** opened);
SoundStatus OpenSystemDevice(const char* name, PlaybackDevice** opened);
