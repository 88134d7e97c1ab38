#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "file.h"
#include "printable.h"
#include "record_internal.h"

bool OutputFailed = false;
uint64_t OutputBytes = 0;
uint64_t OutputLimitBytes = 4294967295u;
bool OutputLimitReached = false;
int32_t WavDataSizeOffset = -1;
std::atomic<bool> RecordingStopRequested{false};

// An unbuffered descriptor: every write reaches the system at once, so each
// failure is seen by the write that met it, and a close has nothing left to
// flush that could fail unseen.
static int OutputFd = -1;
// The caller's name of the file, for the messages: the run's settings hold
// it for as long as the file is open.
static const char* OutputPath = "";
static int32_t WavBlockAlign = 0;  // bytes per frame; 0 for a raw file
// False for a pipe or a socket: a WAV header there is written once, with
// sizes that let a reader read to the end, and never revisited.
static bool OutputSeekable = false;
static bool OutputRegular = false;
static const char* OpenError = "";
// What the size fields covered when they were last written (OutputBytes
// then), the length of the last write of samples, and when the wall time
// calls for the next update; all the file writer's, like the file.
static uint64_t WavSizesCover = 0;
static uint64_t LastSamplesBytes = 0;
static uint64_t WavByteRate = 0;  // bytes per second of sound; 0 for a raw file
static std::chrono::steady_clock::time_point WavSizesDueBy;

static void FailOutput(int error) {
  if (OutputFailed) return;
  OutputFailed = true;
  std::printf("Error: Writing output file '%s' failed: %s\n", PrintableName(OutputPath).c_str(),
              std::strerror(error));
}

void ReportUnfinishedRecording() {
  static std::atomic<bool> reported{false};
  if (reported.exchange(true)) return;
  std::printf("Error: Output file '%s' takes no more data, the recording could not be finished..\n",
              PrintableName(OutputPath).c_str());
}

// Writes all bytes or fails the output: a short write is carried on from
// where it stopped, an interrupted one is repeated.
static bool WriteBytes(const void* data, size_t count) {
  if (OutputFd < 0 || OutputFailed) return false;
  const char* bytes = static_cast<const char*>(data);
  while (count > 0) {
    int error = 0;
    const long done = WriteToFile(OutputFd, bytes, count, error);
    if (done < 0 && error == EINTR) {  // a stop, and a file that took nothing more
      OutputFailed = true;
      ReportUnfinishedRecording();
      return false;
    }
    if (done < 0) {
      FailOutput(error);
      return false;
    }
    if (done == 0) {  // not an error by itself, but nothing will ever move on
      FailOutput(EIO);
      return false;
    }
    bytes += done;
    count -= static_cast<size_t>(done);
    OutputBytes += static_cast<uint64_t>(done);
  }
  return true;
}

bool OpenOutputFile(const char* path, const char* keepPath) {
  OpenedFile file;
  int error = 0;
  if (!OpenFileForWriting(path, keepPath, file, error)) {
    OpenError = error ? std::strerror(error) : "it is the ROM image being played";
    return false;
  }
  OutputFd = file.Fd;
  OutputRegular = file.Regular;
  OutputSeekable = file.Seekable;
  OutputPath = path;
  OutputFailed = false;
  OutputBytes = 0;
  OutputLimitReached = false;
  WavBlockAlign = 0;
  WavDataSizeOffset = -1;
  WavByteRate = 0;
  return true;
}

bool OutputFileOpen() { return OutputFd >= 0; }

const char* OutputOpenError() { return OpenError; }

bool PathIsOutputFile(const char* path) { return OutputFd >= 0 && PathIsFile(path, OutputFd); }

void CloseOutputFile() {
  if (OutputFd < 0) return;
  int fd = OutputFd;
  OutputFd = -1;
  int error = 0;
  if (!CloseFile(fd, error)) FailOutput(error);
}

void WriteSamples(const int16_t* samples, size_t count) {
  if (OutputFd < 0 || OutputFailed || OutputLimitReached) return;
  if (WavBlockAlign > 0) {
    // The data chunk may grow only by whole frames, so the file stays
    // block-aligned up to its last byte.
    uint64_t dataStart = static_cast<uint64_t>(WavDataSizeOffset) + 4;
    uint64_t dataBytes = OutputBytes - dataStart;
    uint64_t room = OutputLimitBytes > dataStart ? OutputLimitBytes - dataStart : 0;
    uint64_t maxData = room / static_cast<uint64_t>(WavBlockAlign) * WavBlockAlign;
    uint64_t allowed = maxData > dataBytes ? (maxData - dataBytes) / 2 : 0;
    if (count > allowed) {
      count = static_cast<size_t>(allowed);
      OutputLimitReached = true;
    }
  }
  LastSamplesBytes = count * 2;
  if constexpr (std::endian::native == std::endian::little) {
    WriteBytes(samples, count * 2);
  } else {
    uint8_t bytes[4096];
    for (size_t done = 0; done < count;) {
      size_t n = count - done < sizeof bytes / 2 ? count - done : sizeof bytes / 2;
      for (size_t i = 0; i < n; ++i) {
        uint16_t sample = static_cast<uint16_t>(samples[done + i]);
        bytes[2 * i] = static_cast<uint8_t>(sample);
        bytes[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
      }
      if (!WriteBytes(bytes, n * 2)) break;
      done += n;
    }
  }
  if (OutputLimitReached && !OutputFailed)
    std::printf("Error: WAV output reached its 4 GiB limit, recording stopped..\n");
}

// --- WAV ----------------------------------------------------------------------

static void PutU16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

static void PutU32(uint8_t* at, uint32_t value) {
  PutU16(at, value & 0xFFFF);
  PutU16(at + 2, value >> 16);
}

void WriteWavHeader(int32_t channels, int32_t sampleRate, int32_t bitsPerSample) {
  uint32_t blockAlign = static_cast<uint32_t>(channels * bitsPerSample / 8);
  // Where the sizes can be filled in later they start at 0. Into a pipe they
  // can never be: there they are the largest a field holds, as streaming
  // tools write them, so that a reader takes everything up to the end.
  const uint32_t unknown = OutputSeekable ? 0 : 0xFFFFFFFFu;
  uint8_t riff[12] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  PutU32(riff + 4, unknown);
  // A format chunk of 20 bytes: the PCM fields, then 2 extra bytes that
  // repeat the block align.
  uint8_t format[28] = {'f', 'm', 't', ' '};
  PutU32(format + 4, 20);
  PutU16(format + 8, 1);
  PutU16(format + 10, static_cast<uint32_t>(channels));
  PutU32(format + 12, static_cast<uint32_t>(sampleRate));
  PutU32(format + 16, static_cast<uint32_t>(sampleRate) * blockAlign);
  PutU16(format + 20, blockAlign);
  PutU16(format + 22, static_cast<uint32_t>(bitsPerSample));
  PutU16(format + 24, 2);
  PutU16(format + 26, blockAlign);
  const uint8_t data[4] = {'d', 'a', 't', 'a'};
  uint8_t size[4];
  PutU32(size, unknown);
  WriteBytes(riff, sizeof riff);
  WriteBytes(format, sizeof format);
  WriteBytes(data, sizeof data);
  WavDataSizeOffset = static_cast<int32_t>(OutputBytes);
  WriteBytes(size, sizeof size);
  WavBlockAlign = static_cast<int32_t>(blockAlign);
  WavByteRate = uint64_t{static_cast<uint32_t>(sampleRate)} * blockAlign;
  WavSizesCover = OutputBytes;
  WavSizesDueBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(WavSizeUpdateMs);
}

// The file's length up to its last whole frame. Every write so far went to
// the end, so the bookkeeping is the file's length; the limit keeps it within
// 32 bits.
static uint64_t WholeFramesEnd() {
  const uint64_t dataStart = static_cast<uint64_t>(WavDataSizeOffset) + 4;
  return dataStart + (OutputBytes - dataStart) / WavBlockAlign * WavBlockAlign;
}

// The size fields for the whole frames in the file, written in place: the
// file's position stays where the next samples go. They are written after a
// failed write too, because the frames before it are in the file and a
// reader should find them.
static bool WriteWavSizes() {
  if (OutputFd < 0 || WavDataSizeOffset < 0 || WavBlockAlign <= 0 || !OutputSeekable) return false;
  // A header that is itself incomplete has no sizes to set.
  if (OutputBytes < static_cast<uint64_t>(WavDataSizeOffset) + 4) return false;
  const uint64_t end = WholeFramesEnd();
  uint8_t dataSize[4], riffSize[4];
  PutU32(dataSize, static_cast<uint32_t>(end - static_cast<uint64_t>(WavDataSizeOffset) - 4));
  PutU32(riffSize, static_cast<uint32_t>(end - 8));
  for (const auto& [field, at] : {std::pair{dataSize, uint64_t(WavDataSizeOffset)}, std::pair{riffSize, uint64_t{4}}}) {
    int error = 0;
    if (!WriteToFileAt(OutputFd, field, 4, at, error)) {
      FailOutput(error);
      return false;
    }
  }
  return true;
}

void UpdateWavSizesWhenDue() {
  if (WavByteRate == 0 || !OutputSeekable || OutputFailed || OutputBytes == WavSizesCover) return;
  const auto now = std::chrono::steady_clock::now();
  // The sizes still say 0 until they cover the first samples. After that a
  // next write as long as the last must not take the lag past a second.
  const bool first = WavSizesCover <= static_cast<uint64_t>(WavDataSizeOffset) + 4;
  if (!first && OutputBytes - WavSizesCover + LastSamplesBytes <= WavByteRate && now < WavSizesDueBy) return;
  WriteWavSizes();
  WavSizesCover = OutputBytes;
  WavSizesDueBy = now + std::chrono::milliseconds(WavSizeUpdateMs);
}

void FinishWavHeader() {
  if (!OutputFailed) {
    WriteWavSizes();
    return;
  }
  // A write cut short may have left part of a frame at the end: the file is
  // cut back to the frames that the sizes describe.
  if (WriteWavSizes() && OutputRegular) {
    const uint64_t whole = WholeFramesEnd();
    if (whole < OutputBytes && CutFileTo(OutputFd, whole)) OutputBytes = whole;
  }
}
