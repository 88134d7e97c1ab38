// The choice of device by name, and what the devices note of their failures
// and underruns.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "looping_buffer.h"
#include "output_internal.h"

std::atomic<uint32_t> SoundUnderruns{0};

static char LastError[256];

SoundStatus OpenPlaybackDevice(const char* name, PlaybackDevice** opened) {
  if (!opened) return SoundStatus::BadRequest;
  *opened = nullptr;
  LastError[0] = '\0';
  if (OutputSeam.OpenDevice) return OutputSeam.OpenDevice(name, opened);
  if (name && std::strcmp(name, "null") == 0) return OpenClockDevice(opened);
  return OpenSystemDevice(name, opened);
}

std::string SoundDeviceError() { return LastError; }

void NoteSoundDeviceError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(LastError, sizeof LastError, format, args);
  va_end(args);
}
