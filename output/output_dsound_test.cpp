// The DirectSound path on Windows: the setup and a pass of the timing thread
// through dsound_device.cpp, against a DirectSound object of the test's own
// that notes every call and the records it is given.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fake_render.h"
#include "output.h"
#include "output_internal.h"
#include "output_test_support.h"
#include "record_internal.h"

namespace {

std::vector<std::string> Calls;
std::vector<uint8_t> Memory;
std::vector<uint8_t> Played;  // unlocked after Play
bool Playing = false;
HRESULT HardwareBuffer = DS_OK;  // the answer to a buffer mixed by the device
HRESULT FirstLock = DS_OK;

void Note(const std::string& call) { Calls.push_back(call); }

std::string Hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lX", value);
  return text;
}

std::string Format(const WAVEFORMATEX* w) {
  if (!w) return "none";
  return "tag " + std::to_string(w->wFormatTag) + " ch " + std::to_string(w->nChannels) + " rate " +
         std::to_string(w->nSamplesPerSec) + " avg " + std::to_string(w->nAvgBytesPerSec) + " align " +
         std::to_string(w->nBlockAlign) + " bits " + std::to_string(w->wBitsPerSample) + " cb " +
         std::to_string(w->cbSize);
}

class FakeBuffer final : public IDirectSoundBuffer {
 public:
  explicit FakeBuffer(bool primary) : Primary(primary) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override {
    Note(Primary ? "Release(primary)" : "Release(secondary)");
    if (!Primary) Playing = false;
    delete this;
    return 0;
  }
  HRESULT STDMETHODCALLTYPE GetCaps(LPDSBCAPS caps) override {
    Note("GetCaps(" + std::to_string(caps->dwSize) + ")");
    caps->dwBufferBytes = static_cast<DWORD>(Memory.size());
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD play, LPDWORD write) override {
    Note(std::string("GetCurrentPosition(") + (play ? "play" : "") + (play && write ? "," : "") +
         (write ? "write" : "") + ")");
    if (play) *play = 2000;
    if (write) *write = 0;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX, DWORD, LPDWORD) override { return Unexpected("GetFormat"); }
  HRESULT STDMETHODCALLTYPE GetVolume(LPLONG) override { return Unexpected("GetVolume"); }
  HRESULT STDMETHODCALLTYPE GetPan(LPLONG) override { return Unexpected("GetPan"); }
  HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD) override { return Unexpected("GetFrequency"); }
  HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD) override { return Unexpected("GetStatus"); }
  HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return Unexpected("Initialize"); }
  HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID* first, LPDWORD firstBytes, LPVOID* second,
                                 LPDWORD secondBytes, DWORD flags) override {
    Note("Lock(" + std::to_string(offset) + "," + std::to_string(bytes) + "," + std::to_string(flags) + ")");
    if (FirstLock != DS_OK) {
      const HRESULT r = FirstLock;
      FirstLock = DS_OK;
      return r;
    }
    *first = Memory.data() + offset;
    *firstBytes = bytes;
    *second = nullptr;
    *secondBytes = 0;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE Play(DWORD reserved, DWORD priority, DWORD flags) override {
    Note("Play(" + std::to_string(reserved) + "," + std::to_string(priority) + "," + Hex(flags) + ")");
    Playing = true;
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD) override { return Unexpected("SetCurrentPosition"); }
  HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX format) override {
    Note("SetFormat(" + Format(format) + ")");
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE SetVolume(LONG) override { return Unexpected("SetVolume"); }
  HRESULT STDMETHODCALLTYPE SetPan(LONG) override { return Unexpected("SetPan"); }
  HRESULT STDMETHODCALLTYPE SetFrequency(DWORD) override { return Unexpected("SetFrequency"); }
  HRESULT STDMETHODCALLTYPE Stop() override { return Unexpected("Stop"); }
  HRESULT STDMETHODCALLTYPE Unlock(LPVOID first, DWORD firstBytes, LPVOID, DWORD secondBytes) override {
    Note("Unlock(" + std::to_string(firstBytes) + "," + std::to_string(secondBytes) + ")");
    const uint8_t* from = static_cast<const uint8_t*>(first);
    if (Playing) Played.insert(Played.end(), from, from + firstBytes);
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE Restore() override {
    Note("Restore");
    return DS_OK;
  }

 private:
  ~FakeBuffer() = default;
  static HRESULT Unexpected(const char* call) {
    Note(call);
    return DSERR_INVALIDCALL;
  }
  const bool Primary;
};

class FakeDirectSound final : public IDirectSound {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override {
    Note("Release(device)");
    delete this;
    return 0;
  }
  HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC d, LPLPDIRECTSOUNDBUFFER made, IUnknown* outer) override {
    Note("CreateSoundBuffer(size " + std::to_string(d->dwSize) + " flags " + Hex(d->dwFlags) + " bytes " +
         std::to_string(d->dwBufferBytes) + " reserved " + std::to_string(d->dwReserved) + " format " +
         Format(d->lpwfxFormat) + (outer ? " outer)" : ")"));
    const bool primary = d->dwFlags & DSBCAPS_PRIMARYBUFFER;
    if ((d->dwFlags & DSBCAPS_LOCHARDWARE) && FAILED(HardwareBuffer)) return HardwareBuffer;
    if (!primary) Memory.assign(d->dwBufferBytes, 0xA5);
    *made = new FakeBuffer(primary);
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCaps(LPDSCAPS) override { return Unexpected("GetCaps"); }
  HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER, LPLPDIRECTSOUNDBUFFER) override {
    return Unexpected("DuplicateSoundBuffer");
  }
  HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) override {
    Note(std::string("SetCooperativeLevel(") + (window == GetDesktopWindow() ? "desktop" : "other") + "," +
         std::to_string(level) + ")");
    return DS_OK;
  }
  HRESULT STDMETHODCALLTYPE Compact() override { return Unexpected("Compact"); }
  HRESULT STDMETHODCALLTYPE GetSpeakerConfig(LPDWORD) override { return Unexpected("GetSpeakerConfig"); }
  HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD) override { return Unexpected("SetSpeakerConfig"); }
  HRESULT STDMETHODCALLTYPE Initialize(LPCGUID) override { return Unexpected("Initialize"); }

 private:
  ~FakeDirectSound() = default;
  static HRESULT Unexpected(const char* call) {
    Note(call);
    return DSERR_INVALIDCALL;
  }
};

long CreateFake(const void* guid, void** made) {
  Note(std::string("DirectSoundCreate(") + (guid ? "a device" : "default") + ")");
  *made = static_cast<IDirectSound*>(new FakeDirectSound);
  return DS_OK;
}

struct SequenceCase {
  const char* name;
  HRESULT hardwareBuffer;
  std::vector<std::string> softwareRequest;  // the calls a refused buffer adds
};

// The order in which DirectSound is asked, with every field of what it is
// given: setup (whose clearing finds the buffer lost), one pass, release.
TEST(DirectSoundPath, CallsInOrderWithTheirRecords) {
  const std::string size = "size " + std::to_string(sizeof(DSBUFFERDESC));
  const std::string stream = "bytes 25152 reserved 0 format tag 1 ch 2 rate 62880 avg 251520 align 4 bits 16 cb 0)";
  const SequenceCase cases[] = {
      {"a buffer mixed by the device", DS_OK, {}},
      {"none mixed by the device, as Wine and Windows since Vista answer", E_NOTIMPL,
       {"CreateSoundBuffer(" + size + " flags 0x18000 " + stream}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Calls.clear();
    Played.clear();
    HardwareBuffer = c.hardwareBuffer;
    FirstLock = DSERR_BUFFERLOST;
    ResetFakeRender();
    ASSERT_TRUE(CreateRing(2, 62880));
    ASSERT_TRUE(CreateAutoResetEvent(RingBufferEvent));
    OutputSeam.CreateDirectSoundObject = CreateFake;
    {
      CapturedOutput out;
      ASSERT_TRUE(CreateDirectSound(nullptr, 62880, RunChannels(2), 100));
      EXPECT_EQ(out.Text(), "");
    }
    TimingPass();
    ReleaseDirectSound();
    OutputSeam = {};
    FreeRing();

    std::vector<std::string> expected = {
        "DirectSoundCreate(default)",
        "SetCooperativeLevel(desktop,2)",
        "CreateSoundBuffer(" + size + " flags 0x1 bytes 0 reserved 0 format none)",
        "SetFormat(tag 1 ch 2 rate 62880 avg 251520 align 4 bits 16 cb 0)",
        "Release(primary)",
        "CreateSoundBuffer(" + size + " flags 0x18004 " + stream};
    expected.insert(expected.end(), c.softwareRequest.begin(), c.softwareRequest.end());
    for (const char* call : {"GetCaps(20)", "Lock(0,25152,0)", "Restore", "Lock(0,25152,0)", "Unlock(25152,0)",
                             "Play(0,0,0x1)", "GetCurrentPosition(write)", "GetCurrentPosition(play,write)",
                             "Lock(0,2000,0)", "Unlock(2000,0)", "Release(secondary)", "Release(device)"})
      expected.push_back(call);
    EXPECT_EQ(Calls, expected);
    ASSERT_EQ(Played.size(), 2000u) << "500 frames";
    for (size_t i = 0; i < 1000; i++)
      ASSERT_EQ(static_cast<int16_t>(Played[2 * i] | Played[2 * i + 1] << 8), FakeSample(static_cast<int64_t>(i)));
  }
}

}  // namespace
