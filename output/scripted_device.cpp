#include "scripted_device.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "output_internal.h"

SoundScript Script;

int SoundScript::Count(const std::string& call) const {
  int n = 0;
  for (const std::string& c : calls) n += c == call;
  return n;
}

int SoundScript::Find(const std::string& prefix) const {
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

static void Note(const std::string& call) {
  std::fflush(stdout);
  Script.printedBefore.push_back(static_cast<long>(lseek(STDOUT_FILENO, 0, SEEK_CUR)));
  Script.calls.push_back(call);
}

template <typename T>
static T Next(std::deque<T>& queue, T otherwise) {
  if (queue.empty()) return otherwise;
  T value = queue.front();
  queue.pop_front();
  return value;
}

class ScriptedPrimary final : public SoundBuffer {
 public:
  SoundResult SetFormat(const WaveFormat* format) override {
    Note("SetFormat");
    if (format) Script.primaryFormat = *format;
    return Script.setFormat;
  }
  SoundResult GetCaps(SoundBufferCaps*) override { return Unexpected("GetCaps(primary)"); }
  SoundResult Lock(uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*, uint32_t) override {
    return Unexpected("Lock(primary)");
  }
  SoundResult Unlock(void*, uint32_t, void*, uint32_t) override { return Unexpected("Unlock(primary)"); }
  SoundResult Restore() override { return Unexpected("Restore(primary)"); }
  SoundResult Play(uint32_t, uint32_t, uint32_t) override { return Unexpected("Play(primary)"); }
  SoundResult GetCurrentPosition(uint32_t*, uint32_t*) override {
    return Unexpected("GetCurrentPosition(primary)");
  }
  uint32_t Release() override {
    Note("Release(primary)");
    delete this;
    return 0;
  }

 private:
  ~ScriptedPrimary() = default;
  static SoundResult Unexpected(const char* call) {
    Note(call);
    return SoundInvalidCall;
  }
};

class ScriptedSecondary final : public SoundBuffer {
 public:
  SoundResult SetFormat(const WaveFormat*) override {
    Note("SetFormat(secondary)");
    return SoundInvalidCall;
  }

  SoundResult GetCaps(SoundBufferCaps* caps) override {
    Note("GetCaps(" + std::to_string(caps->dwSize) + "," + std::to_string(caps->dwFlags) + "," +
         std::to_string(caps->dwBufferBytes) + ")");
    caps->dwBufferBytes = Script.capsBytes ? Script.capsBytes : static_cast<uint32_t>(Script.memory.size());
    return SoundOk;
  }

  SoundResult Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* length1, void** region2,
                   uint32_t* length2, uint32_t flags) override {
    Note("Lock(" + std::to_string(offset) + "," + std::to_string(bytes) + "," + std::to_string(flags) + ")");
    Script.lockCount++;
    SoundResult result = Next(Script.locks, SoundOk);
    if (result != SoundOk) return result;
    const uint32_t size = static_cast<uint32_t>(Script.memory.size());
    if (offset >= size || bytes > size) return SoundInvalidParam;
    *region1 = Script.memory.data() + offset;
    *length1 = std::min(bytes, size - offset);
    *length2 = bytes - *length1;
    *region2 = *length2 ? Script.memory.data() : nullptr;
    return SoundOk;
  }

  SoundResult Unlock(void* region1, uint32_t length1, void* region2, uint32_t length2) override {
    const bool fromBuffer = region1 >= static_cast<void*>(Script.memory.data()) &&
                            region1 < static_cast<void*>(Script.memory.data() + Script.memory.size()) &&
                            (!region2 || region2 == Script.memory.data());
    Note("Unlock(" + std::to_string(length1) + "," + std::to_string(length2) + (fromBuffer ? ")" : ",foreign)"));
    if (Script.playing && fromBuffer) {
      const uint8_t* r1 = static_cast<const uint8_t*>(region1);
      Script.received.insert(Script.received.end(), r1, r1 + length1);
      if (region2) Script.received.insert(Script.received.end(), Script.memory.data(), Script.memory.data() + length2);
    }
    return SoundOk;
  }

  SoundResult Restore() override {
    Note("Restore");
    return Next(Script.restores, SoundOk);
  }

  SoundResult Play(uint32_t reserved, uint32_t priority, uint32_t flags) override {
    Note("Play(" + std::to_string(reserved) + "," + std::to_string(priority) + "," + std::to_string(flags) + ")");
    if (Script.play == SoundOk) Script.playing = true;
    return Script.play;
  }

  SoundResult GetCurrentPosition(uint32_t* play, uint32_t* write) override {
    Note(std::string("GetCurrentPosition(") + (play ? "play" : "") + (play && write ? "," : "") +
         (write ? "write" : "") + ")");
    Script.positionCalls.fetch_add(1);
    ScriptedPosition p = Script.positions.empty() ? ScriptedPosition{SoundOk, 0, 0}
                         : Script.positions.size() == 1 ? Script.positions.front()
                                                        : Next(Script.positions, ScriptedPosition{});
    if (p.result < 0) return p.result;
    if (play) *play = p.play;
    if (write) *write = p.write;
    return p.result;
  }

  uint32_t Release() override {
    Note("Release(secondary)");
    Script.playing = false;
    delete this;
    return 0;
  }

 private:
  ~ScriptedSecondary() = default;
};

class ScriptedDevice final : public SoundDevice {
 public:
  SoundResult SetCooperativeLevel(WindowHandle window, uint32_t level) override {
    Note(std::string("SetCooperativeLevel(") + (window == DesktopWindow() ? "desktop" : "other") + "," +
         std::to_string(level) + ")");
    return Script.cooperativeLevel;
  }

  SoundResult CreateSoundBuffer(const SoundBufferDesc* desc, SoundBuffer** buffer, void* outer) override {
    const bool primary = desc->dwFlags & BufferPrimary;
    Note(std::string("CreateSoundBuffer(") + (primary ? "primary" : "secondary") + (outer ? ",outer)" : ")"));
    if (primary) {
      Script.primaryDesc = *desc;
      if (Script.primary < 0) return Script.primary;
      *buffer = new ScriptedPrimary;
      return Script.primary;
    }
    Script.secondaryDesc = *desc;
    Script.secondaryFlags.push_back(desc->dwFlags);
    Script.secondaryHadFormat = desc->lpwfxFormat != nullptr;
    if (desc->lpwfxFormat) Script.secondaryFormat = *desc->lpwfxFormat;
    if ((desc->dwFlags & BufferLocHardware) && Script.hardwareSecondary < 0) return Script.hardwareSecondary;
    if (Script.secondary < 0) return Script.secondary;
    Script.memory.assign(desc->dwBufferBytes, 0xA5);
    *buffer = new ScriptedSecondary;
    return Script.secondary;
  }

  uint32_t Release() override {
    Note("Release(device)");
    delete this;
    return 0;
  }

 private:
  ~ScriptedDevice() = default;
};

static SoundResult OpenScripted(const char* device, SoundDevice** created) {
  Script.deviceName = device ? device : "(none)";
  Note("DirectSoundCreate");
  if (Script.create < 0) return Script.create;
  *created = new ScriptedDevice;
  return Script.create;
}

void UseScriptedSound() {
  // The atomic counter makes the record immovable: build a fresh one in place.
  Script.~SoundScript();
  new (&Script) SoundScript;
  OutputSeam.OpenDevice = OpenScripted;
}

void UseRealSound() { OutputSeam.OpenDevice = nullptr; }
