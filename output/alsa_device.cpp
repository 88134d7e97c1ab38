// Live sound through ALSA: one non-blocking playback PCM per device, fed
// from the looping buffer.
//
// The PCM is opened by name when the device is opened, so that a missing
// device or sound server fails there. The secondary buffer sets the hardware
// parameters in a fixed order and reads back what it got; rates the hardware
// cannot take go through ALSA's own conversion. While it plays, writes never
// block: what the PCM cannot take yet waits in the looping buffer.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>

#include "looping_buffer.h"
#include "printable.h"

// alsa-lib prints its own complaints on standard error; the run's output is
// fixed, and what failed is kept in SoundDeviceError instead.
static void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Whether the PCM can take the format at all, conversion allowed.
static bool AlsaCanPlay(void* device, const StreamFormat& format) {
  snd_pcm_t* pcm = static_cast<snd_pcm_t*>(device);
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  int err = snd_pcm_hw_params_any(pcm, hw);
  if (err >= 0) err = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
  if (err >= 0) err = snd_pcm_hw_params_test_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (err >= 0) err = snd_pcm_hw_params_test_format(pcm, hw, SND_PCM_FORMAT_S16_LE);
  if (err >= 0) err = snd_pcm_hw_params_test_channels(pcm, hw, format.channels);
  if (err >= 0) err = snd_pcm_hw_params_test_rate(pcm, hw, format.sampleRate, 0);
  if (err < 0)
    NoteSoundDeviceError("%u channels at %u Hz: %s", format.channels, format.sampleRate,
                         snd_strerror(err));
  return err >= 0;
}

class AlsaBuffer final : public LoopingBuffer {
 public:
  AlsaBuffer(snd_pcm_t* pcm, uint32_t bytes, const StreamFormat& format)
      : LoopingBuffer(bytes, FrameBytesOf(format)), Pcm(pcm) {}

  // Hardware parameters in a fixed order, then read back; the software
  // parameters start the PCM once its first period is written.
  SoundStatus Configure(const StreamFormat& format) {
    snd_pcm_hw_params_t* hw;
    snd_pcm_sw_params_t* sw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_sw_params_alloca(&sw);
    unsigned int rate = format.sampleRate;
    // The PCM's own buffer is as long as the looping buffer: the latency.
    snd_pcm_uframes_t bufferFrames = Bytes / FrameBytes;
    snd_pcm_uframes_t periodFrames = 0;
    int err;
    if ((err = snd_pcm_hw_params_any(Pcm, hw)) < 0) return Fail("snd_pcm_hw_params_any", err);
    if ((err = snd_pcm_hw_params_set_rate_resample(Pcm, hw, 1)) < 0)
      return Fail("snd_pcm_hw_params_set_rate_resample", err);
    if ((err = snd_pcm_hw_params_set_access(Pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
      return Fail("snd_pcm_hw_params_set_access", err);
    if ((err = snd_pcm_hw_params_set_format(Pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0)
      return Fail("snd_pcm_hw_params_set_format", err);
    if ((err = snd_pcm_hw_params_set_channels(Pcm, hw, format.channels)) < 0)
      return Fail("snd_pcm_hw_params_set_channels", err);
    if ((err = snd_pcm_hw_params_set_rate_near(Pcm, hw, &rate, nullptr)) < 0)
      return Fail("snd_pcm_hw_params_set_rate_near", err);
    if ((err = snd_pcm_hw_params_set_buffer_size_near(Pcm, hw, &bufferFrames)) < 0)
      return Fail("snd_pcm_hw_params_set_buffer_size_near", err);
    periodFrames = std::max<snd_pcm_uframes_t>(bufferFrames / 4, 1);
    if ((err = snd_pcm_hw_params_set_period_size_near(Pcm, hw, &periodFrames, nullptr)) < 0)
      return Fail("snd_pcm_hw_params_set_period_size_near", err);
    if ((err = snd_pcm_hw_params(Pcm, hw)) < 0) return Fail("snd_pcm_hw_params", err);

    if ((err = snd_pcm_hw_params_get_rate(hw, &rate, nullptr)) < 0)
      return Fail("snd_pcm_hw_params_get_rate", err);
    if ((err = snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames)) < 0)
      return Fail("snd_pcm_hw_params_get_buffer_size", err);
    if ((err = snd_pcm_hw_params_get_period_size(hw, &periodFrames, nullptr)) < 0)
      return Fail("snd_pcm_hw_params_get_period_size", err);
    if (rate != format.sampleRate) {
      NoteSoundDeviceError("the device plays %u Hz, not %u Hz", rate, format.sampleRate);
      return SoundStatus::BadFormat;
    }

    if ((err = snd_pcm_sw_params_current(Pcm, sw)) < 0) return Fail("snd_pcm_sw_params_current", err);
    if ((err = snd_pcm_sw_params_set_start_threshold(Pcm, sw, periodFrames)) < 0)
      return Fail("snd_pcm_sw_params_set_start_threshold", err);
    if ((err = snd_pcm_sw_params_set_avail_min(Pcm, sw, periodFrames)) < 0)
      return Fail("snd_pcm_sw_params_set_avail_min", err);
    if ((err = snd_pcm_sw_params(Pcm, sw)) < 0) return Fail("snd_pcm_sw_params", err);

    QueueFrames = bufferFrames;
    PeriodFrames = periodFrames;
    LimitTarget(bufferFrames);
    return SoundStatus::Ok;
  }

  snd_pcm_uframes_t QueueFrames = 0;
  snd_pcm_uframes_t PeriodFrames = 0;

 protected:
  SoundStatus StartSink() override {
    // The PCM starts by itself once its first period is written.
    int err = snd_pcm_prepare(Pcm);
    if (err < 0) {
      NoteSoundDeviceError("snd_pcm_prepare: %s", snd_strerror(err));
      return SoundStatus::Failed;
    }
    return SoundStatus::Ok;
  }

  int64_t WriteSink(const uint8_t* frames, uint32_t count) override {
    snd_pcm_sframes_t written = snd_pcm_writei(Pcm, frames, count);
    if (written == -EPIPE && RecoverFrom(written) == 0) written = snd_pcm_writei(Pcm, frames, count);
    if (written >= 0) return written;
    return RecoverFrom(written);
  }

  int64_t SinkQueuedFrames() override {
    snd_pcm_sframes_t avail = snd_pcm_avail(Pcm);
    if (avail < 0) {
      if (RecoverFrom(avail) < 0) return -1;
      avail = snd_pcm_avail(Pcm);
      if (avail < 0) return -1;
    }
    // Right after a write the pulse plugin may offer more than its buffer.
    return avail >= snd_pcm_sframes_t(QueueFrames) ? 0 : snd_pcm_sframes_t(QueueFrames) - avail;
  }

  SoundStatus RestoreSink() override {
    int err = snd_pcm_resume(Pcm);
    if (err == -EAGAIN) return SoundStatus::Failed;  // still waking up: the next pass asks again
    if (err < 0) err = snd_pcm_prepare(Pcm);  // no resume offered: start afresh
    return err < 0 ? SoundStatus::Failed : SoundStatus::Ok;
  }

  void StopSink() override { snd_pcm_drop(Pcm); }

 private:
  // The one place for the errors of a running PCM: a full PCM takes nothing
  // now; an underrun is recovered and counted, and the PCM is empty after
  // it; a suspended or vanished device loses the buffer (-1) until Restore.
  int64_t RecoverFrom(snd_pcm_sframes_t err) {
    switch (err) {
      case -EAGAIN:
        return 0;
      case -EPIPE:
        SoundUnderruns.fetch_add(1, std::memory_order_relaxed);
        return snd_pcm_prepare(Pcm) < 0 ? -1 : 0;
      case -ESTRPIPE:
      default:
        return -1;
    }
  }

  static SoundStatus Fail(const char* call, int err) {
    NoteSoundDeviceError("%s: %s", call, snd_strerror(err));
    return SoundStatus::BadFormat;
  }

  snd_pcm_t* const Pcm;
};

class AlsaDevice final : public LoopingDevice {
 public:
  explicit AlsaDevice(snd_pcm_t* pcm) : Pcm(pcm) {}

  void Close() override {
    snd_pcm_close(Pcm);
    delete this;
  }

 protected:
  OutputMix* MakeMix() override { return new FormatCheckingMix(AlsaCanPlay, Pcm); }

  // Whether the device mixes the stream itself is ALSA's own affair: the
  // request is served the same either way.
  SoundStatus MakeStream(const StreamRequest& request, StreamBuffer** stream) override {
    // One PCM plays one stream.
    if (HasStream) return SoundStatus::BadCall;
    auto* made = new AlsaBuffer(Pcm, request.bytes, request.format);
    if (SoundStatus s = made->Configure(request.format); !Succeeded(s)) {
      made->Close();
      return s;
    }
    HasStream = true;
    *stream = made;
    return SoundStatus::Ok;
  }

 private:
  ~AlsaDevice() = default;
  snd_pcm_t* const Pcm;
  bool HasStream = false;
};

SoundStatus OpenSystemDevice(const char* name, PlaybackDevice** opened) {
  snd_lib_error_set_handler(QuietAlsa);
  if (!name) name = "default";
  snd_pcm_t* pcm = nullptr;
  int err = snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) {
    // The name comes from the command line and reaches the terminal.
    NoteSoundDeviceError("snd_pcm_open(\"%s\"): %s", PrintableName(name).c_str(), snd_strerror(err));
    // ALSA reads its configuration once per process; a sound server that
    // comes up later is seen only after the cached one is dropped.
    snd_config_update_free_global();
    return SoundStatus::NoDevice;
  }
  *opened = new AlsaDevice(pcm);
  return SoundStatus::Ok;
}

#if defined(__SANITIZE_THREAD__)
// Through PulseAudio, alsa-lib's plugin runs libpulse's own thread, whose
// locking ThreadSanitizer cannot see (the library is not instrumented); a
// ThreadSanitizer build looks past what happens inside it.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libpulse.so\n"
         "race:libpulsecommon\n"
         "race:libasound_module_pcm_pulse.so\n";
}
#endif
