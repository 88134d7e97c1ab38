// The system's device on Windows: DirectSound itself. Every operation of the
// layer is passed to IDirectSound or IDirectSoundBuffer as it is; the layer's
// flags, result codes and records were shaped after DirectSound's, and are
// converted field by field here.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstring>
#include <string>

#include "looping_buffer.h"

static_assert(BufferPrimary == DSBCAPS_PRIMARYBUFFER && BufferLocHardware == DSBCAPS_LOCHARDWARE &&
              BufferGlobalFocus == DSBCAPS_GLOBALFOCUS &&
              BufferGetCurrentPosition2 == DSBCAPS_GETCURRENTPOSITION2 && PlayLooping == DSBPLAY_LOOPING &&
              CooperativePriority == DSSCL_PRIORITY && WaveFormatPcm == WAVE_FORMAT_PCM);
static_assert(SoundBufferLost == static_cast<SoundResult>(DSERR_BUFFERLOST));

namespace {

WAVEFORMATEX ToWaveFormat(const WaveFormat& f) {
  WAVEFORMATEX w{};
  w.wFormatTag = f.wFormatTag;
  w.nChannels = f.nChannels;
  w.nSamplesPerSec = f.nSamplesPerSec;
  w.nAvgBytesPerSec = f.nAvgBytesPerSec;
  w.nBlockAlign = f.nBlockAlign;
  w.wBitsPerSample = f.wBitsPerSample;
  w.cbSize = f.cbSize;
  return w;
}

class DirectSoundBuffer final : public SoundBuffer {
 public:
  explicit DirectSoundBuffer(IDirectSoundBuffer* buffer) : Buffer(buffer) {}

  SoundResult SetFormat(const WaveFormat* format) override {
    if (!format) return SoundInvalidParam;
    WAVEFORMATEX w = ToWaveFormat(*format);
    return Buffer->SetFormat(&w);
  }
  SoundResult GetCaps(SoundBufferCaps* caps) override {
    if (!caps || caps->dwSize != BufferCapsSize) return SoundInvalidParam;
    DSBCAPS c{};
    c.dwSize = sizeof c;
    const HRESULT r = Buffer->GetCaps(&c);
    if (FAILED(r)) return r;
    *caps = SoundBufferCaps{BufferCapsSize, c.dwFlags, c.dwBufferBytes, c.dwUnlockTransferRate,
                            c.dwPlayCpuOverhead};
    return r;
  }
  SoundResult Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* length1, void** region2,
                   uint32_t* length2, uint32_t flags) override {
    DWORD l1 = 0, l2 = 0;
    const HRESULT r = Buffer->Lock(offset, bytes, region1, &l1, region2, &l2, flags);
    if (length1) *length1 = l1;
    if (length2) *length2 = l2;
    return r;
  }
  SoundResult Unlock(void* region1, uint32_t length1, void* region2, uint32_t length2) override {
    return Buffer->Unlock(region1, length1, region2, length2);
  }
  SoundResult Restore() override { return Buffer->Restore(); }
  SoundResult Play(uint32_t reserved, uint32_t priority, uint32_t flags) override {
    return Buffer->Play(reserved, priority, flags);
  }
  SoundResult GetCurrentPosition(uint32_t* play, uint32_t* write) override {
    DWORD p = 0, w = 0;
    const HRESULT r = Buffer->GetCurrentPosition(play ? &p : nullptr, write ? &w : nullptr);
    if (play) *play = p;
    if (write) *write = w;
    return r;
  }
  uint32_t Release() override {
    const ULONG left = Buffer->Release();
    delete this;
    return left;
  }

 private:
  ~DirectSoundBuffer() = default;
  IDirectSoundBuffer* const Buffer;
};

class DirectSoundDevice final : public SoundDevice {
 public:
  explicit DirectSoundDevice(IDirectSound* device) : Device(device) {}

  SoundResult SetCooperativeLevel(WindowHandle window, uint32_t level) override {
    return Device->SetCooperativeLevel(static_cast<HWND>(const_cast<void*>(window)), level);
  }
  SoundResult CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer, void* outer) override {
    if (!desc || !buffer || outer) return SoundInvalidParam;
    *buffer = nullptr;
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = desc->dwFlags;
    d.dwBufferBytes = desc->dwBufferBytes;
    WAVEFORMATEX format{};
    if (desc->lpwfxFormat) {
      format = ToWaveFormat(*desc->lpwfxFormat);
      d.lpwfxFormat = &format;
    }
    IDirectSoundBuffer* made = nullptr;
    const HRESULT r = Device->CreateSoundBuffer(&d, &made, nullptr);
    if (FAILED(r)) {
      NoteSoundDeviceError("IDirectSound::CreateSoundBuffer(flags 0x%lX): 0x%08lX",
                           static_cast<unsigned long>(d.dwFlags), static_cast<unsigned long>(r));
      return r;
    }
    *buffer = new DirectSoundBuffer(made);
    return r;
  }
  uint32_t Release() override {
    const ULONG left = Device->Release();
    delete this;
    return left;
  }

 private:
  ~DirectSoundDevice() = default;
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
  search.all += std::string("\"") + description + "\"";
  if (!search.found && std::strstr(description, search.name)) {
    search.primary = guid == nullptr;
    if (guid) search.guid = *guid;
    search.found = true;
  }
  return TRUE;
}

}  // namespace

WindowHandle DesktopWindow() { return GetDesktopWindow(); }

SoundResult OpenSystemDevice(const char* name, SoundDevice** created) {
  DeviceSearch search{name, GUID{}, false, false, ""};
  if (name) {
    DirectSoundEnumerateA(VisitDevice, &search);
    if (!search.found) {
      NoteSoundDeviceError("no DirectSound device's description holds \"%s\"; the devices: %s", name,
                           search.all.empty() ? "none" : search.all.c_str());
      return SoundNoDriver;
    }
  }
  IDirectSound* device = nullptr;
  const HRESULT r = ::DirectSoundCreate(name && !search.primary ? &search.guid : nullptr, &device, nullptr);
  if (FAILED(r)) {
    NoteSoundDeviceError("DirectSoundCreate: 0x%08lX", static_cast<unsigned long>(r));
    return r;
  }
  *created = new DirectSoundDevice(device);
  return SoundOk;
}
