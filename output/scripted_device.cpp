#include "scripted_device.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "output_internal.h"

SoundScript Script;

template <typename T>
static T Next(std::deque<T>& queue, T otherwise) {
  if (queue.empty()) return otherwise;
  T value = queue.front();
  queue.pop_front();
  return value;
}

class ScriptedMix final : public OutputMix {
 public:
  SoundStatus SetFormat(const StreamFormat& format) override {
    Script.mixFormat = format;
    return Script.setFormat;
  }
  void Close() override {
    std::fflush(stdout);
    Script.printedAtMixClose = static_cast<long>(lseek(STDOUT_FILENO, 0, SEEK_CUR));
    delete this;
  }

 private:
  ~ScriptedMix() = default;
};

class ScriptedStream final : public StreamBuffer {
 public:
  SoundStatus Size(uint32_t* bytes) override {
    *bytes = Script.sizeBytes ? Script.sizeBytes : static_cast<uint32_t>(Script.memory.size());
    return SoundStatus::Ok;
  }

  SoundStatus Lock(uint32_t offset, uint32_t bytes, LockedRegions* regions) override {
    SoundStatus status = Next(Script.locks, SoundStatus::Ok);
    if (status != SoundStatus::Ok) return status;
    const uint32_t size = static_cast<uint32_t>(Script.memory.size());
    if (offset >= size || bytes > size) return SoundStatus::BadRequest;
    regions->first = Script.memory.data() + offset;
    regions->firstBytes = std::min(bytes, size - offset);
    regions->secondBytes = bytes - regions->firstBytes;
    regions->second = regions->secondBytes ? Script.memory.data() : nullptr;
    return SoundStatus::Ok;
  }

  SoundStatus Unlock(const LockedRegions& regions) override {
    const uint8_t* begin = Script.memory.data();
    const uint8_t* first = static_cast<const uint8_t*>(regions.first);
    const bool fromBuffer = first >= begin && first < begin + Script.memory.size() &&
                            (!regions.second || regions.second == begin);
    if (Script.playing && fromBuffer) {
      Script.received.insert(Script.received.end(), first, first + regions.firstBytes);
      if (regions.second) Script.received.insert(Script.received.end(), begin, begin + regions.secondBytes);
    }
    return SoundStatus::Ok;
  }

  SoundStatus Restore() override {
    Script.restoreCount++;
    return Next(Script.restores, SoundStatus::Ok);
  }

  SoundStatus Play() override {
    Script.memoryAtPlay = Script.memory;
    if (Script.play == SoundStatus::Ok) Script.playing = true;
    return Script.play;
  }

  SoundStatus Positions(uint32_t* play, uint32_t* write) override {
    Script.positionCalls.fetch_add(1);
    ScriptedPosition p = Script.positions.empty()       ? ScriptedPosition{SoundStatus::Ok, 0, 0}
                         : Script.positions.size() == 1 ? Script.positions.front()
                                                        : Next(Script.positions, ScriptedPosition{});
    if (!Succeeded(p.status)) return p.status;
    if (play) *play = p.play;
    if (write) *write = p.write;
    return p.status;
  }

  void Close() override {
    Script.playing = false;
    Script.closed++;
    delete this;
  }

 private:
  ~ScriptedStream() = default;
};

class ScriptedDevice final : public PlaybackDevice {
 public:
  SoundStatus RequestPriority() override {
    return Script.priority;
  }

  SoundStatus OpenMix(OutputMix** mix) override {
    if (!Succeeded(Script.mix)) return Script.mix;
    *mix = new ScriptedMix;
    return Script.mix;
  }

  SoundStatus OpenStream(const StreamRequest& request, StreamBuffer** stream) override {
    Script.streamRequests.push_back(request);
    if (request.mixedByDevice && !Succeeded(Script.deviceMixedStream)) return Script.deviceMixedStream;
    if (!Succeeded(Script.stream)) return Script.stream;
    Script.memory.assign(request.bytes, 0xA5);
    *stream = new ScriptedStream;
    return Script.stream;
  }

  void Close() override {
    Script.closed++;
    delete this;
  }

 private:
  ~ScriptedDevice() = default;
};

static SoundStatus OpenScripted(const char* name, PlaybackDevice** opened) {
  Script.deviceName = name ? name : "(none)";
  if (!Succeeded(Script.open)) return Script.open;
  *opened = new ScriptedDevice;
  return Script.open;
}

void UseScriptedSound() {
  // The atomic counter makes the record immovable: build a fresh one in place.
  Script.~SoundScript();
  new (&Script) SoundScript;
  OutputSeam.OpenDevice = OpenScripted;
}

void UseRealSound() { OutputSeam.OpenDevice = nullptr; }
