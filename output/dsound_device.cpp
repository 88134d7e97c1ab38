// The system's device on Windows: DirectSound itself. Every operation of the
// layer is one call of IDirectSound or IDirectSoundBuffer: the device's mix is
// DirectSound's primary buffer, the stream its looping secondary buffer. The
// layer's records become DirectSound's here, field by field, and its results
// become SoundStatus.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstring>
#include <string>

#include "looping_buffer.h"
#include "output_internal.h"
#include "printable.h"

namespace {

SoundStatus StatusOf(HRESULT r) {
  if (r == DS_OK) return SoundStatus::Ok;
  if (SUCCEEDED(r)) return SoundStatus::Remarked;
  switch (r) {
    case DSERR_BUFFERLOST:
      return SoundStatus::Lost;
    case DSERR_INVALIDPARAM:
      return SoundStatus::BadRequest;
    case DSERR_INVALIDCALL:
      return SoundStatus::BadCall;
    case DSERR_NODRIVER:
      return SoundStatus::NoDevice;
    case DSERR_BADFORMAT:
      return SoundStatus::BadFormat;
    default:
      return SoundStatus::Failed;
  }
}

WAVEFORMATEX WaveFormatOf(const StreamFormat& f) {
  WAVEFORMATEX w{};
  w.wFormatTag = WAVE_FORMAT_PCM;
  w.nChannels = f.channels;
  w.nSamplesPerSec = f.sampleRate;
  w.nBlockAlign = static_cast<WORD>(FrameBytesOf(f));
  w.nAvgBytesPerSec = f.sampleRate * w.nBlockAlign;
  w.wBitsPerSample = 16;
  w.cbSize = 0;
  return w;
}

class DirectSoundMix final : public OutputMix {
 public:
  explicit DirectSoundMix(IDirectSoundBuffer* primary) : Primary(primary) {}
  SoundStatus SetFormat(const StreamFormat& format) override {
    WAVEFORMATEX w = WaveFormatOf(format);
    return StatusOf(Primary->SetFormat(&w));
  }
  void Close() override {
    Primary->Release();
    delete this;
  }

 private:
  ~DirectSoundMix() = default;
  IDirectSoundBuffer* const Primary;
};

class DirectSoundStream final : public StreamBuffer {
 public:
  explicit DirectSoundStream(IDirectSoundBuffer* buffer) : Buffer(buffer) {}

  SoundStatus Size(uint32_t* bytes) override {
    if (!bytes) return SoundStatus::BadRequest;
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    const HRESULT r = Buffer->GetCaps(&caps);
    if (SUCCEEDED(r)) *bytes = caps.dwBufferBytes;
    return StatusOf(r);
  }
  SoundStatus Lock(uint32_t offset, uint32_t bytes, LockedRegions* regions) override {
    if (!regions) return SoundStatus::BadRequest;
    DWORD first = 0, second = 0;
    const HRESULT r = Buffer->Lock(offset, bytes, &regions->first, &first, &regions->second, &second, 0);
    regions->firstBytes = first;
    regions->secondBytes = second;
    return StatusOf(r);
  }
  SoundStatus Unlock(const LockedRegions& regions) override {
    return StatusOf(Buffer->Unlock(regions.first, regions.firstBytes, regions.second, regions.secondBytes));
  }
  SoundStatus Restore() override { return StatusOf(Buffer->Restore()); }
  SoundStatus Play() override { return StatusOf(Buffer->Play(0, 0, DSBPLAY_LOOPING)); }
  SoundStatus Positions(uint32_t* play, uint32_t* write) override {
    DWORD p = 0, w = 0;
    const HRESULT r = Buffer->GetCurrentPosition(play ? &p : nullptr, write ? &w : nullptr);
    if (play) *play = p;
    if (write) *write = w;
    return StatusOf(r);
  }
  void Close() override {
    Buffer->Release();
    delete this;
  }

 private:
  ~DirectSoundStream() = default;
  IDirectSoundBuffer* const Buffer;
};

class DirectSoundDevice final : public PlaybackDevice {
 public:
  explicit DirectSoundDevice(IDirectSound* device) : Device(device) {}

  // The program has no window of its own; the desktop stands in as owner.
  SoundStatus RequestPriority() override {
    return StatusOf(Device->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY));
  }
  SoundStatus OpenMix(OutputMix** mix) override {
    if (!mix) return SoundStatus::BadRequest;
    *mix = nullptr;
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* made = nullptr;
    const HRESULT r = Make(d, &made);
    if (made) *mix = new DirectSoundMix(made);
    return StatusOf(r);
  }
  // The exact play position (not the one a few milliseconds behind), and
  // audible whichever window has the input focus.
  SoundStatus OpenStream(const StreamRequest& request, StreamBuffer** stream) override {
    if (!stream) return SoundStatus::BadRequest;
    *stream = nullptr;
    WAVEFORMATEX format = WaveFormatOf(request.format);
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS |
                (request.mixedByDevice ? DSBCAPS_LOCHARDWARE : 0);
    d.dwBufferBytes = request.bytes;
    d.lpwfxFormat = &format;
    IDirectSoundBuffer* made = nullptr;
    const HRESULT r = Make(d, &made);
    if (made) *stream = new DirectSoundStream(made);
    return StatusOf(r);
  }
  void Close() override {
    Device->Release();
    delete this;
  }

 private:
  ~DirectSoundDevice() = default;

  HRESULT Make(DSBUFFERDESC& d, IDirectSoundBuffer** made) {
    const HRESULT r = Device->CreateSoundBuffer(&d, made, nullptr);
    if (FAILED(r)) {
      *made = nullptr;
      NoteSoundDeviceError("IDirectSound::CreateSoundBuffer(flags 0x%lX): 0x%08lX",
                           static_cast<unsigned long>(d.dwFlags), static_cast<unsigned long>(r));
    }
    return r;
  }

  IDirectSound* const Device;
};

// The output devices as DirectSound lists them: the first whose description
// holds the name asked for, and every description, for the message.
struct DeviceSearch {
  const char* name;
  GUID guid;
  bool found;
  bool primary;  // the entry without a GUID: the default device
  std::string all;
};

BOOL CALLBACK VisitDevice(LPGUID guid, LPCSTR description, LPCSTR, LPVOID context) {
  DeviceSearch& search = *static_cast<DeviceSearch*>(context);
  if (!search.all.empty()) search.all += ", ";
  search.all += "\"" + PrintableName(description) + "\"";
  if (!search.found && std::strstr(description, search.name)) {
    search.primary = guid == nullptr;
    if (guid) search.guid = *guid;
    search.found = true;
  }
  return TRUE;
}

}  // namespace

SoundStatus OpenSystemDevice(const char* name, PlaybackDevice** opened) {
  DeviceSearch search{name, GUID{}, false, false, ""};
  if (name) {
    DirectSoundEnumerateA(VisitDevice, &search);
    if (!search.found) {
      // The name comes from the command line and reaches the terminal.
      NoteSoundDeviceError("no DirectSound device's description holds \"%s\"; the devices: %s",
                           PrintableName(name).c_str(), search.all.empty() ? "none" : search.all.c_str());
      return SoundStatus::NoDevice;
    }
  }
  IDirectSound* device = nullptr;
  const GUID* guid = name && !search.primary ? &search.guid : nullptr;
  const HRESULT r = OutputSeam.CreateDirectSoundObject
                        ? OutputSeam.CreateDirectSoundObject(guid, reinterpret_cast<void**>(&device))
                        : DirectSoundCreate(guid, &device, nullptr);
  if (FAILED(r)) {
    NoteSoundDeviceError("DirectSoundCreate: 0x%08lX", static_cast<unsigned long>(r));
    return StatusOf(r);
  }
  *opened = new DirectSoundDevice(device);
  return StatusOf(r);
}
