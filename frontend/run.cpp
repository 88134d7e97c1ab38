#include "run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "cpu.h"
#include "fatal.h"
#include "frame_watch.h"
#include "machine.h"
#include "output.h"
#include "press.h"
#include "printable.h"
#include "record.h"
#include "register_log.h"
#include "audio_write_log.h"
#include "song_end.h"
#include "sound.h"
#include "sound_device.h"
#include "terminal.h"
#include "tv_system.h"

// The offline renderer's block and how many of its frames reached the file,
// so that a fatal end can still write what the interrupted block holds.
static std::unique_ptr<int16_t[]> OfflineBlock;
static int64_t OfflineFramesWritten = 0;
// With "-loops" or "-fade", the frames rendered but not yet written: the
// fade's length is held back until the end is known (song_end.h).
static std::vector<int16_t> HeldFrames;
// The run's clock, for the loop's times.
static int32_t RunCyclesPerSecond = CpuCyclesPerSecond;

// Recording into standard output itself ("-o /dev/stdout", or the file that
// standard output is redirected to) would mix every message into the
// recording. Then the messages go to standard error from the first one on.
static void KeepMessagesOutOfTheRecording(const char* outputPath) {
  bool intoStandardOutput = StandardOutputIs(outputPath);
  // The logs are text, but a message among their rows would be a row too.
  for (const auto& log : {Settings.LogPath, Settings.NotesPath})
    if (log && StandardOutputIs(log->c_str())) intoStandardOutput = true;
  if (intoStandardOutput) MoveMessagesToStandardError();
}

// A failed write, or a WAV file at its limit: the file holds less than was
// asked for, and the run ends with exit code 1.
static bool RecordingStopped() { return OutputFailed || OutputLimitReached || RegisterLogFailed; }

// The files a run writes: the recording, and the logs where asked for.
enum class Opened { All, NoRecording, NoLog, NoNotes };

// "/dev/stdout" names descriptor 1: for the opens it is the original again
// (when the messages were moved; otherwise it is the original anyway). The
// recording first, so that the logs can be told apart from it.
static Opened OpenRecording(const char* path, const char* keepPath) {
  ShowOriginalStandardOutput(true);
  Opened opened = Opened::All;
  if (!OpenOutputFile(path, keepPath)) {
    opened = Opened::NoRecording;
  } else if (Settings.LogPath && !OpenRegisterLog(RegisterLogKind::Writes, Settings.LogPath->c_str(), keepPath)) {
    opened = Opened::NoLog;
  } else if (Settings.NotesPath && !OpenRegisterLog(RegisterLogKind::Notes, Settings.NotesPath->c_str(), keepPath)) {
    opened = Opened::NoNotes;
  }
  ShowOriginalStandardOutput(false);
  return opened;
}

// A full queue of register writes, in a live run: the disk stream thread
// takes them out; the render waits for it rather than lose a row.
static void WaitForTheDiskStreamThread() {
  SetEvent(RingBufferEvent);
  SleepMilliseconds(1);
}

char SpinnerCharacter(int64_t cycleCount) {
  static const char Spinner[] = "|/-\\";
  // One place per 262,144 emulated cycles; the backslash right after reset.
  return Spinner[(~cycleCount >> 18) & 3];
}

// The logs' notes still sounding end with the recording: at the time its
// next frame would have been due.
static void FinishRecording() {
  if (Settings.WavOutput) FinishWavHeader();
  CloseOutputFile();
  if (RegisterLogsOpen()) FinishRegisterLogs(Cpu.CyclePeriod - SampleClock);
}

// The completion of a fatal end (fatal.h), on the rendering thread: the
// recording holds everything rendered up to the fatal instruction, and the
// terminal is as it was. A disk stream thread that does not finish in time is
// stuck in the file, which is then left as it stands.
static void CompleteRunBeforeFatalExit() {
  bool fileIsOurs = true;
  if (Settings.FastRender) {
    const int32_t channels = Settings.Channels();
    const int64_t held = int64_t(HeldFrames.size()) / channels;
    if (held > 0) WriteSamples(HeldFrames.data(), HeldFrames.size());
    int64_t pending = FramesRendered() - OfflineFramesWritten - held;
    if (OfflineBlock && pending > 0) WriteSamples(OfflineBlock.get(), pending * channels);
  } else {
    DeliverPartialRender();
    fileIsOurs = StopDiskStreamThreadWithin(FatalEndDiskWaitMs);
  }
  if (fileIsOurs) FinishRecording();
  RestoreTerminal();
}

// The loop's line, once, as soon as it is found.
static void ReportLoop() {
  static bool reported = false;
  if (reported || !LoopFound.load(std::memory_order_acquire)) return;
  reported = true;
  const double clock = RunCyclesPerSecond;
  std::printf("Loop: from %.2f s, %.2f s long (%lld frames)\n", double(Loop.StartCycle) / clock,
              double(Loop.LengthCycles) / clock, static_cast<long long>(Loop.Frames));
}

// A run with "-loops" that ended at its bound without a loop says so: the
// loops asked for are not in the recording.
static bool ReportNoLoop() {
  if (Settings.Loops == 0 || LoopFound.load(std::memory_order_acquire)) return false;
  if (LoopSearchEnded) {
    std::printf("Loop: none within %d minutes of console time\n", LoopSearchSeconds / 60);
  } else {
    std::printf("Loop: none within the run's %d seconds\n", Settings.TimedRunSeconds);
  }
  return true;
}

// The offline render of a run whose end or fade waits on the song
// (song_end.h): the last FadeFrames frames stay held until the end is known.
static void RenderSongOffline(int32_t blockFrames, const std::function<void()>& progress) {
  const int32_t channels = Settings.Channels();
  int64_t rendered = 0;
  while (!StopRequested() && !RecordingStopped()) {
    const int64_t limit = std::min(SongEndFrame, SongBoundFrame);
    if (rendered >= limit) break;
    const int32_t frames = static_cast<int32_t>(std::min<int64_t>(blockFrames, limit - rendered));
    RenderSamples(frames, OfflineBlock.get());
    rendered += frames;
    SettleSongEnd(rendered, OfflineFramesWritten);
    ReportLoop();
    // Without a fade nothing is held: the block goes out as it is, up to the
    // end where that is known.
    if (FadeFrames == 0) {
      const int64_t writable = std::max<int64_t>(0, std::min(rendered, SongEndFrame) - OfflineFramesWritten);
      WriteSamples(OfflineBlock.get(), size_t(writable) * channels);
      OfflineFramesWritten += writable;
      rendered = OfflineFramesWritten;
      progress();
      UpdateWavSizesWhenDue();
      continue;
    }
    HeldFrames.insert(HeldFrames.end(), OfflineBlock.get(), OfflineBlock.get() + size_t(frames) * channels);
    int64_t writable;
    if (SongEndFrame != INT64_MAX) {
      // Frames past the end (the loop's last instruction ran on) are dropped.
      writable = std::max<int64_t>(0, std::min(rendered, SongEndFrame) - OfflineFramesWritten);
      HeldFrames.resize(size_t(writable) * channels);
      FadeSongFrames(HeldFrames.data(), OfflineFramesWritten, writable, channels);
      rendered = std::min(rendered, SongEndFrame);
    } else {
      writable = std::max<int64_t>(0, rendered - FadeFrames - OfflineFramesWritten);
    }
    if (writable > 0) {
      WriteSamples(HeldFrames.data(), size_t(writable) * channels);
      HeldFrames.erase(HeldFrames.begin(), HeldFrames.begin() + writable * channels);
      OfflineFramesWritten += writable;
    }
    progress();
    UpdateWavSizesWhenDue();
  }
}
// The changes "-press" makes to the console's inputs, at the run's clock:
// the console's record points into them for the whole run.
static std::vector<InputChange> PressChanges;

static int RenderOffline() {
  const int32_t channels = Settings.Channels();
  const int64_t totalFrames = int64_t{Settings.TimedRunSeconds} * Settings.SampleRate;
  // The live buffer's length, so "-l" sets the block as it sets the latency.
  const int32_t blockFrames = static_cast<int32_t>(
      StreamBufferBytesFor(Settings.SampleRate, channels, Settings.LatencyMs) / (2 * channels));
  OfflineBlock.reset(new (std::nothrow) int16_t[size_t(blockFrames) * channels]);
  if (!OfflineBlock) {
    std::printf("Error: Can't allocate the render buffer for offline output..\n");
    FinishRecording();
    FreeRing();
    return 1;
  }

  const bool showProgress = StandardOutputIsTerminal();
  auto nextProgress = std::chrono::steady_clock::now();
  auto printProgress = [&] {
    std::printf("%c %3d%%\r", SpinnerCharacter(RenderedCycleCount.load(std::memory_order_relaxed)),
                static_cast<int>(OfflineFramesWritten * 100 / totalFrames));
  };
  // A recording that stopped ends the render there: nothing more would reach
  // the file.
  if (SongEndWatched) {
    RenderSongOffline(blockFrames, [&] {
      const auto now = std::chrono::steady_clock::now();
      if (showProgress && now >= nextProgress) {
        nextProgress += std::chrono::milliseconds(100);
        printProgress();
      }
    });
  }
  while (!SongEndWatched && OfflineFramesWritten < totalFrames && !StopRequested() && !RecordingStopped()) {
    int32_t frames = static_cast<int32_t>(std::min<int64_t>(blockFrames, totalFrames - OfflineFramesWritten));
    RenderSamples(frames, OfflineBlock.get());
    WriteSamples(OfflineBlock.get(), size_t(frames) * channels);
    DrainRegisterLogs();
    OfflineFramesWritten += frames;
    const auto now = std::chrono::steady_clock::now();
    if (showProgress && now >= nextProgress) {
      nextProgress += std::chrono::milliseconds(100);
      printProgress();
    }
    UpdateWavSizesWhenDue();
  }
  // The last figure stands on its own line, so the shell's prompt does not
  // overwrite it.
  if (showProgress) {
    printProgress();
    std::printf("\n");
  }
  FinishRecording();
  FreeRing();
  const bool noLoop = !StopRequested() && ReportNoLoop();
  return RecordingStopped() || noLoop ? 1 : 0;
}

static int PlayLive() {
  const char* device = Settings.DeviceName ? Settings.DeviceName->c_str() : nullptr;
  if (!CreateDirectSound(device, Settings.SampleRate, Settings.Channels(), Settings.LatencyMs)) {
    std::printf("Error: Failed to initialise DirectSound..\n");
    // The messages on standard output are fixed; the system's reason goes
    // beside them, on standard error.
    std::string reason = SoundDeviceError();
    if (!reason.empty()) std::fprintf(stderr, "quavox: %s\n", reason.c_str());
    // The file was made before the device was tried: it is left a valid
    // recording of nothing.
    FinishRecording();
    return 1;
  }
  // The search's limit with "-loops" is the timing thread's to apply
  // (song_end.h): it bounds the search, not the loops once found.
  TimedRunFrames = int64_t{Settings.TimedRunSeconds} * Settings.SampleRate;
  // The threads never take a stop request: only the main thread does, which
  // cuts its sleep short at once.
  HoldStopRequestsFromNewThreads(true);
  if (!StartDiskStreamThread()) {
    std::printf("Error: Failed to create the disk stream thread..\n");
    return 1;
  }
  if (!StartTimingThread(10)) {
    std::printf("Error: Failed to initialise timing thread..\n");
    return 1;
  }
  HoldStopRequestsFromNewThreads(false);

  // The question comes before the first print: a key already waiting ends the
  // run without a spinner character.
  while (!KeyPending() && !StopRequested() && !TimedRunEnded.load()) {
    ReportLoop();
    std::printf("%c\r", SpinnerCharacter(RenderedCycleCount.load(std::memory_order_relaxed)));
    SleepMilliseconds(100);
  }
  ReportLoop();
  const bool noLoop = TimedRunEnded.load() && ReportNoLoop();

  // A timed run's last frames are still in the device's buffer: let them be
  // heard before the device is given up (a key or a signal cuts this short).
  for (int waited = 0; TimedRunEnded.load() && !StopRequested() && !KeyPending() &&
                       waited < Settings.LatencyMs + 100;
       waited += 10)
    SleepMilliseconds(10);

  StopTimingThread();
  ReleaseDirectSound();
  // A reader that stopped reading holds the disk stream thread in its write,
  // where no stop reaches it: the file is then left as it stands, and the
  // thread to the end of the process. The limit lets the thread give up by
  // itself first where it can.
  if (!StopDiskStreamThreadWithin(OutputStallMs + 500)) {
    ReportUnfinishedRecording();
    RestoreTerminal();
    return 1;
  }
  FinishRecording();
  FreeRing();
  RestoreTerminal();
  return RecordingStopped() || noLoop ? 1 : 0;
}

int RunQuavox(const std::vector<std::string>& arguments) {
  bool help = ParseCommandLine(arguments);
  if (arguments.empty() || help) {
    PrintHelp(help);
    return 0;
  }
  if (Settings.BadLoops) {
    std::printf("Error: -loops needs a whole number of loops from 1 to %d, not '%s'..\n", MaxLoops,
                PrintableName(*Settings.BadLoops).c_str());
    return 1;
  }
  if (Settings.BadFade) {
    std::printf("Error: -fade needs a number of seconds above 0 and at most %d, not '%s'..\n", MaxFadeSeconds,
                PrintableName(*Settings.BadFade).c_str());
    return 1;
  }
  // "-loops" gives the run its length once the loop is found.
  if (Settings.FastRender && Settings.TimedRunSeconds == 0 && Settings.Loops == 0) {
    std::printf("Error: -fast needs -time to know when to stop..\n");
    return 1;
  }
  if (Settings.FadeSeconds > 0 && Settings.TimedRunSeconds == 0 && Settings.Loops == 0) {
    std::printf("Error: -fade needs a known end: -time or -loops..\n");
    return 1;
  }
  if (Settings.FadeSeconds > 0 && Settings.TimedRunSeconds > 0 && Settings.FadeSeconds > Settings.TimedRunSeconds) {
    std::printf("Error: -fade of %g seconds is longer than the run's -time of %d seconds..\n", Settings.FadeSeconds,
                Settings.TimedRunSeconds);
    return 1;
  }
  if ((Settings.Scheme || Settings.UnknownScheme) && !Settings.TiaSound) {
    std::printf("Error: -bs needs -tia: the minimal machine has no cartridge schemes..\n");
    return 1;
  }
  if (Settings.UnknownScheme) {
    std::string known;
    for (int i = 0; i < BankSchemeCount; i++) known += std::string(i ? ", " : "") + SchemeName(BankScheme(i));
    std::printf("Error: Unknown cartridge scheme '%s' for -bs.. The schemes are %s..\n",
                PrintableName(*Settings.UnknownScheme).c_str(), known.c_str());
    return 1;
  }
  if (Settings.UnknownMix) {
    std::string known;
    for (int i = 0; i < ChannelMixCount; i++) known += std::string(i ? ", " : "") + MixName(ChannelMix(i));
    std::printf("Error: Unknown channel mix '%s' for -mix.. The mixes are %s..\n",
                PrintableName(*Settings.UnknownMix).c_str(), known.c_str());
    return 1;
  }
  if (Settings.NotesPath && !Settings.TiaSound) {
    std::printf("Error: -notes needs -tia: the minimal machine has no tone generators..\n");
    return 1;
  }
  if ((Settings.Tv || Settings.UnknownTv) && !Settings.TiaSound) {
    std::printf("Error: -tv needs -tia: the minimal machine is NTSC..\n");
    return 1;
  }
  if (Settings.UnknownTv) {
    std::printf("Error: Unknown TV system '%s' for -tv.. The systems are auto, ntsc, pal..\n",
                PrintableName(*Settings.UnknownTv).c_str());
    return 1;
  }
  std::vector<InputPress> presses;
  if (Settings.Press) {
    if (!Settings.TiaSound) {
      std::printf("Error: -press needs -tia: the minimal machine has no joystick and no console switches..\n");
      return 1;
    }
    std::string wrong;
    presses = ReadPresses(*Settings.Press, wrong);
    if (wrong.empty()) wrong = LatePress(*Settings.Press, presses, Settings.TimedRunSeconds);
    if (!wrong.empty()) {
      std::printf("Error: -press: %s..\n", wrong.c_str());
      return 1;
    }
  }
  const char* outputPath = Settings.RecordingPath();
  KeepMessagesOutOfTheRecording(outputPath);
  CatchStopRequests();
  if (!Settings.FastRender) {
    OpenTerminal();
    std::atexit(RestoreTerminal);
  }

  // The machine is chosen here, once: "-tia" plays the real console, whose
  // cartridges come in more sizes.
  const Machine& chosen = Settings.TiaSound ? RealConsoleMachine : MinimalMachine;
  Cartridge loaded;
  const bool tvForced = Settings.Tv && *Settings.Tv != TvOption::Auto;
  TvSystem tv = tvForced && *Settings.Tv == TvOption::Pal ? TvSystem::Pal : TvSystem::Ntsc;
  if (Settings.RomPath) {
    const char* path = Settings.RomPath->c_str();
    if (!chosen.Load(path, Settings.Scheme ? &*Settings.Scheme : nullptr, loaded)) {
      std::printf(" Loading failed\n");
      return 1;
    }
    std::printf("Loaded '%s'\nSize:\t\t$%X\nAddress:\t$%X\n", PrintableName(path).c_str(), RomSize,
                RomAddress);
    // Only the real console has schemes: the minimal machine's header is as
    // it always was.
    if (Settings.TiaSound) {
      std::printf("Scheme:\t\t%s%s\n", SchemeName(loaded.Scheme), Settings.Scheme ? " (forced)" : "");
      // The program's first frames, run here and forgotten: the run proper
      // powers the console on again (below).
      if (!tvForced) {
        Cpu.CyclePeriod = 0;
        tv = FrameSystem(MeasureFrames(loaded, RealConsoleMachine.RunProgram[1]));
      }
      std::printf("TV:\t\t%s%s\n", TvSystemName(tv), tvForced ? " (forced)" : "");
    }
  } else {
    std::printf("Error: Need a ROM image to load otherwise there's not a lot to make toons with..\n");
  }
  RunMachine = &FitMachine(chosen, loaded, Settings.Press.has_value());
  // PAL's clock, where the program runs as PAL, keeps its pitch and its
  // tempo; "-time" then counts PAL's seconds. Its default rate is its own
  // 19 cycles a sample, where every audio tick is heard for two samples.
  const int32_t cyclesPerSecond = tv == TvSystem::Pal ? CyclesPerSecondOf(TvSystem::Pal) : RunMachine->CyclesPerSecond;
  if (!Settings.SampleRateGiven) Settings.SampleRate = DefaultSampleRate(cyclesPerSecond);

  if (!Settings.OutputPath) std::printf("No output file specified, using default %s\n", outputPath);
  // The ROM image is never the recording, under whatever name it is given.
  const char* keep = RomSize > 0 ? Settings.RomPath->c_str() : nullptr;
  // Sound sent to a terminal is noise on the screen, and can be taken for
  // commands by it.
  if (PathIsTheTerminalOfStandardOutput(outputPath)) {
    std::printf("Error: Standard output is a terminal: redirect it to a file or a pipe to record into it..\n");
    return 1;
  }
  const Opened opened = OpenRecording(outputPath, keep);
  switch (opened) {
    case Opened::All:
      break;
    case Opened::NoRecording: {
      const std::string shown = PrintableName(outputPath);
      std::printf("Error: Can't open output file '%s' for writing\n", shown.c_str());
      std::fflush(stdout);
      std::fprintf(stderr, "quavox: %s: %s\n", shown.c_str(), OutputOpenError());
      return 1;
    }
    case Opened::NoLog:
    case Opened::NoNotes: {
      const bool log = opened == Opened::NoLog;
      const std::string shown = PrintableName(log ? *Settings.LogPath : *Settings.NotesPath);
      std::printf("Error: Can't open %s file '%s' for writing: %s..\n", log ? "-log" : "-notes", shown.c_str(),
                  RegisterLogOpenError());
      return 1;
    }
  }
  if (Settings.WavOutput) WriteWavHeader(Settings.Channels(), Settings.SampleRate, 16);

  if (!CreateRing(Settings.Channels(), Settings.SampleRate)) {
    std::printf("Error: Can't allocate ringbuffer for disk output..\n");
    return 1;
  }
  std::printf("BufferSize:\t%d samples\n", RingSize);
  // What the settings imply at the clock of the machine that runs, in its TV
  // system.
  DeriveSettings(cyclesPerSecond);
  if (Settings.TimedRunSeconds != 0) std::printf(" Timed run: %d seconds\n", Settings.TimedRunSeconds);
  StartSongEnd();
  RunCyclesPerSecond = cyclesPerSecond;

  Cpu.CyclePeriod = 0;
  RunMachine->Reset(loaded);
  // The presses count from this power-on, in the seconds of the run's clock;
  // the stretch that told the TV system ran with nothing pressed.
  if (Settings.TiaSound) {
    PressChanges = InputChanges(presses, cyclesPerSecond);
    ScheduleInputs(Cpu.Chips->Riot.Inputs, PressChanges);
  }
  if (RegisterLogsOpen()) {
    SetRegisterLogClock(cyclesPerSecond, tv == TvSystem::Pal ? PalLinesPerFrame : NtscLinesPerFrame);
    // Offline the main thread renders and is the disk path as well: a full
    // queue is emptied into the files on the spot.
    AudioWriteQueueFull = Settings.FastRender ? DrainRegisterLogs : WaitForTheDiskStreamThread;
    if (!StartAudioWriteLog(Cpu.CyclePeriod)) {
      std::printf("Error: Can't allocate the queue of audio register writes..\n");
      return 1;
    }
  }
  // The loop watch starts from the reset's state, and declares no loop from
  // before the inputs' last change; the minimal machine's frames are NTSC's.
  if (Settings.Loops > 0) {
    if (Settings.TiaSound) FrameWatchFromCycle = Cpu.CyclePeriod - Cpu.Chips->Riot.Inputs.LastChangeCount;
    const int32_t lines = tv == TvSystem::Pal ? PalLinesPerFrame : NtscLinesPerFrame;
    StartFrameWatch(Settings.TiaSound, loaded.Scheme, Cpu.CyclePeriod, int64_t{CyclesPerScanLine} * lines);
  }
  SampleClock = 0;
  SampleClockSlack = 0;
  RenderedCycleCount.store(Cpu.CycleCount, std::memory_order_relaxed);
  // CreateRing zeroed the ring's totals.
  if (!CreateAutoResetEvent(RingBufferEvent)) {
    std::printf("Error: Failed to create RingBufferEvent..\n");
    return 1;
  }
  SetFatalEndCompletion(CompleteRunBeforeFatalExit);

  return Settings.FastRender ? RenderOffline() : PlayLive();
}
