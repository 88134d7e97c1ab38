#include "register_log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "audio_write_log.h"
#include "bus.h"
#include "file.h"
#include "printable.h"
#include "record.h"
#include "tia_audio.h"

bool RegisterLogFailed = false;

namespace {

// A CSV file written through a buffer of its own, every write checked.
struct CsvFile {
  int Fd = -1;
  const char* Path = "";
  bool Failed = false;
  std::string Buffer;

  static constexpr size_t FlushAt = 1 << 16;

  void Fail(int error) {
    if (Failed) return;
    Failed = true;
    RegisterLogFailed = true;
    std::printf("Error: Writing log file '%s' failed: %s\n", PrintableName(Path).c_str(), std::strerror(error));
  }
  void Flush() {
    const char* bytes = Buffer.data();
    size_t count = Buffer.size();
    while (count > 0 && Fd >= 0 && !Failed) {
      int error = 0;
      const long done = WriteToFile(Fd, bytes, count, error);
      if (done <= 0) {
        Fail(done < 0 ? error : EIO);
        break;
      }
      bytes += done;
      count -= size_t(done);
    }
    Buffer.clear();
  }
  void Row(const std::string& row) {
    if (Fd < 0 || Failed) return;
    Buffer += row;
    if (Buffer.size() >= FlushAt) Flush();
  }
  void Close() {
    if (Fd < 0) return;
    Flush();
    int error = 0;
    if (!CloseFile(Fd, error)) Fail(error);
    Fd = -1;
  }
};

CsvFile Files[2];
const char* OpenError = "";
int32_t ClockCyclesPerSecond = 1194720;
int32_t FrameLines = 262;

CsvFile& FileOf(RegisterLogKind kind) { return Files[kind == RegisterLogKind::Notes]; }

void AppendNumber(std::string& to, int64_t value) {
  char digits[24];
  int n = 0;
  const bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);
  do {
    digits[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (negative) to += '-';
  while (n) to += digits[--n];
}

// Seconds with six decimals, rounded to the nearest microsecond in integers,
// so that every build writes the same text.
void AppendSeconds(std::string& to, int64_t cycles) {
  const int64_t cps = ClockCyclesPerSecond;
  int64_t whole = cycles / cps;
  int64_t micro = ((cycles % cps) * 1000000 + cps / 2) / cps;
  if (micro == 1000000) whole++, micro = 0;
  AppendNumber(to, whole);
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%06d", int(micro));
  to += fraction;
}

const char* const RegisterNames[6] = {"AUDC0", "AUDC1", "AUDF0", "AUDF1", "AUDV0", "AUDV1"};

// The frames of the writes' log (register_log.h).
struct LogFrames {
  bool Started = false;  // a VSYNC start has come
  int64_t Frame = 0;     // the frame the last start opened
  int64_t StartCycle = 0;

  void Start(int64_t cycle) {
    const int64_t frameCycles = int64_t{CyclesPerScanLine} * FrameLines;
    Frame = Started ? Frame + 1 : cycle / frameCycles + 1;
    Started = true;
    StartCycle = cycle;
  }
  void Place(int64_t cycle, int64_t& frame, int64_t& line) const {
    if (Started) {
      frame = Frame;
      line = (cycle - StartCycle) / CyclesPerScanLine;
    } else {
      frame = cycle / (int64_t{CyclesPerScanLine} * FrameLines);
      line = cycle / CyclesPerScanLine % FrameLines;
    }
  }
};
LogFrames Frames;

void LogRow(const AudioWrite& write) {
  int64_t frame, line;
  Frames.Place(write.Cycle, frame, line);
  std::string row;
  AppendNumber(row, write.Cycle);
  row += ',';
  AppendSeconds(row, write.Cycle);
  row += ',';
  AppendNumber(row, frame);
  row += ',';
  AppendNumber(row, line);
  row += ',';
  row += RegisterNames[write.Kind];
  row += ',';
  AppendNumber(row, write.Value);
  row += '\n';
  Files[0].Row(row);
}

// The notes, from the writes in their order. Each channel's registers are
// followed as the TIA keeps them (masked): a note starts where AUDC or AUDF
// changes while AUDV is above 0, or where AUDV rises from 0, and ends at
// the channel's next start or where AUDV falls to 0 (or at the run's end).
// Writes of the value a register already holds change nothing, and the
// changes within NoteSettlingCycles of a note's start are part of that start
// (a driver writes AUDC, AUDF and AUDV one after the other): the note takes
// the values they leave, and a note that ends within them is none. A note in a DAC mode (AUDC 0 or 11: no waveform)
// is no note, and neither is one played as a sample stream: one at whose
// start, within which or at whose end the channel's AUDV changes less than
// SampleStreamCycles after its previous change.
struct Note {
  int64_t Start;
  int64_t End;
  int Channel;
  uint8_t Audc, Audf, Audv;
  bool Stream;
};

struct Channel {
  uint8_t Audc = 0, Audf = 0, Audv = 0;
  bool Sounding = false;
  Note Current{};
  int64_t LastVolumeChange = INT64_MIN / 2;
};
Channel Channels[2];
// Notes that have ended, waiting for the notes that started before them.
std::deque<Note> Ended;

void WriteNote(const Note& note) {
  const double hz = ToneHz(note.Audc, note.Audf, ClockCyclesPerSecond);
  if (hz <= 0 || note.Stream || note.End - note.Start < NoteSettlingCycles) return;
  const NearestNote nearest = NoteOf(hz);
  std::string row;
  AppendSeconds(row, note.Start);
  row += ',';
  AppendNumber(row, note.Channel);
  row += ',';
  AppendSeconds(row, note.End - note.Start);
  row += ',';
  AppendNumber(row, note.Audc);
  row += ',';
  AppendNumber(row, note.Audf);
  row += ',';
  AppendNumber(row, note.Audv);
  char text[64];
  std::snprintf(text, sizeof text, ",%.2f,%s,%d\n", hz, nearest.Name, nearest.Cents);
  row += text;
  Files[1].Row(row);
}

// Writes out, in the order they started, the notes that ended before any
// note still sounding started.
void WriteEndedNotes(bool all) {
  int64_t before = INT64_MAX;
  if (!all) {
    for (const Channel& channel : Channels)
      if (channel.Sounding) before = std::min(before, channel.Current.Start);
  }
  std::stable_sort(Ended.begin(), Ended.end(), [](const Note& a, const Note& b) {
    return a.Start != b.Start ? a.Start < b.Start : a.Channel < b.Channel;
  });
  while (!Ended.empty() && Ended.front().Start < before) {
    WriteNote(Ended.front());
    Ended.pop_front();
  }
}

void EndNote(Channel& channel, int64_t cycle) {
  if (!channel.Sounding) return;
  channel.Sounding = false;
  channel.Current.End = cycle;
  Ended.push_back(channel.Current);
}

// A driver sets a note's registers one after the other: the changes within
// a line of a note's start belong to that start.
bool Settling(const Channel& channel, int64_t cycle) {
  return channel.Sounding && cycle - channel.Current.Start < NoteSettlingCycles;
}

void StartNote(Channel& channel, int c, int64_t cycle, bool stream) {
  if (Settling(channel, cycle)) {
    channel.Current.Audc = channel.Audc;
    channel.Current.Audf = channel.Audf;
    channel.Current.Audv = channel.Audv;
    channel.Current.Stream |= stream;
    return;
  }
  EndNote(channel, cycle);
  channel.Sounding = true;
  channel.Current = Note{cycle, cycle, c, channel.Audc, channel.Audf, channel.Audv, stream};
}

void TrackNotes(const AudioWrite& write) {
  const int r = write.Kind;  // AUDC0, AUDC1, AUDF0, AUDF1, AUDV0, AUDV1 - AUDC0
  const int c = r & 1;
  Channel& channel = Channels[c];
  if (r >= 4) {
    const uint8_t volume = write.Value & 0x0F;
    if (volume == channel.Audv) return;
    const bool stream = write.Cycle - channel.LastVolumeChange < SampleStreamCycles;
    channel.LastVolumeChange = write.Cycle;
    if (channel.Sounding && stream) channel.Current.Stream = true;
    const uint8_t before = channel.Audv;
    channel.Audv = volume;
    if (volume == 0) {
      EndNote(channel, write.Cycle);
    } else if (before == 0) {
      StartNote(channel, c, write.Cycle, stream);
    } else if (Settling(channel, write.Cycle)) {
      channel.Current.Audv = volume;
    } else if (channel.Sounding) {
      channel.Current.Audv = std::max(channel.Current.Audv, volume);
    }
  } else {
    uint8_t& kept = r < 2 ? channel.Audc : channel.Audf;
    const uint8_t value = write.Value & (r < 2 ? 0x0F : 0x1F);
    if (value == kept) return;
    kept = value;
    if (channel.Audv > 0) StartNote(channel, c, write.Cycle, false);
  }
  WriteEndedNotes(false);
}

}  // namespace

bool OpenRegisterLog(RegisterLogKind kind, const char* path, const char* keepPath) {
  // Checked before the open, which would empty the file.
  const bool device = PathIsSharedDevice(path);
  const RegisterLogKind other = kind == RegisterLogKind::Writes ? RegisterLogKind::Notes : RegisterLogKind::Writes;
  if (!device && PathIsOutputFile(path)) {
    OpenError = "it is the recording's own file";
    return false;
  }
  if (!device && FileOf(other).Fd >= 0 && PathIsFile(path, FileOf(other).Fd)) {
    OpenError = kind == RegisterLogKind::Writes ? "it is the -notes file" : "it is the -log file";
    return false;
  }
  OpenedFile file;
  int error = 0;
  if (!OpenFileForWriting(path, keepPath, file, error)) {
    OpenError = error ? std::strerror(error) : "it is the ROM image being played";
    return false;
  }
  CsvFile& csv = FileOf(kind);
  csv = CsvFile{};
  csv.Fd = file.Fd;
  csv.Path = path;
  RegisterLogFailed = false;
  csv.Row(kind == RegisterLogKind::Writes ? "cycle,seconds,frame,line,register,value\n"
                                          : "seconds,channel,duration,audc,audf,audv,hz,note,cents\n");
  return true;
}

const char* RegisterLogOpenError() { return OpenError; }

bool RegisterLogsOpen() { return Files[0].Fd >= 0 || Files[1].Fd >= 0; }

void SetRegisterLogClock(int32_t cyclesPerSecond, int32_t linesPerFrame) {
  ClockCyclesPerSecond = cyclesPerSecond;
  FrameLines = linesPerFrame;
  Frames = LogFrames{};
  for (Channel& channel : Channels) channel = Channel{};
  Ended.clear();
}

void DrainRegisterLogs() {
  if (!AudioWriteLogOn) return;
  static uint64_t records[4096];
  const bool writes = Files[0].Fd >= 0, notes = Files[1].Fd >= 0;
  for (;;) {
    const size_t n = TakeAudioWrites(records, sizeof records / sizeof records[0]);
    if (n == 0) break;
    for (size_t i = 0; i < n; i++) {
      const AudioWrite write = UnpackAudioWrite(records[i]);
      if (write.Kind == AudioWriteVsyncStart) {
        Frames.Start(write.Cycle);
        continue;
      }
      if (writes) LogRow(write);
      if (notes) TrackNotes(write);
    }
  }
}

void FinishRegisterLogs(int64_t endCycle) {
  DrainRegisterLogs();
  for (Channel& channel : Channels) EndNote(channel, std::max(endCycle, channel.Current.Start));
  WriteEndedNotes(true);
  for (CsvFile& csv : Files) csv.Close();
  StopAudioWriteLog();
}

NearestNote NoteOf(double hz) {
  static const char* const Names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const double semitones = 12.0 * std::log2(hz / 440.0) + 69.0;  // MIDI's numbering: A4 is 69
  const long nearest = std::lround(semitones);
  NearestNote note{};
  const long octave = (nearest >= 0 ? nearest / 12 : -((11 - nearest) / 12)) - 1;
  const long inOctave = nearest - (octave + 1) * 12;
  std::snprintf(note.Name, sizeof note.Name, "%s%ld", Names[inOctave], octave);
  note.Cents = int(std::lround(100.0 * (semitones - double(nearest))));
  return note;
}

double ToneHz(uint8_t audc, uint8_t audf, int32_t cyclesPerSecond) {
  static const auto Periods = [] {
    std::array<int, 16> periods{};
    for (int mode = 0; mode < 16; mode++) periods[mode] = TiaWaveformPeriod(uint8_t(mode));
    return periods;
  }();
  const int period = Periods[audc & 0x0F];
  if (period == 0) return 0;
  const double ticksPerSecond = 2.0 * cyclesPerSecond / 76.0;
  return ticksPerSecond / (double(audf + 1) * period);
}
