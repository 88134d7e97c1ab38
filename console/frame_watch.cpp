#include "frame_watch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bus.h"

bool FrameWatchOn = false;
int64_t FrameWatchFromCycle = 0;
int64_t NextTvFrameWatch = INT64_MIN;
FoundLoop Loop;
std::atomic<bool> LoopFound{false};

namespace {

constexpr size_t RealConsoleStateSize = 288;
constexpr size_t MinimalStateSize = 464;
constexpr size_t LargestStateSize = MinimalStateSize;
constexpr int32_t PageSize = 256;

// The RAM a scheme carries in CartridgeChip::Ram, from its start.
int32_t CartridgeRamSize(BankScheme scheme) {
  switch (scheme) {
    case BankScheme::F8SC:
    case BankScheme::F6SC:
    case BankScheme::F4SC:
    case BankScheme::EFSC: return 0x80;
    case BankScheme::FA: return 0x100;
    case BankScheme::E7: return 0x800;
    case BankScheme::B3E: return 0x8000;
    default: return 0;
  }
}

// Word by word: a collision only costs a comparison, never a false match.
uint64_t Hash(const uint8_t* bytes, size_t size, uint64_t h = 0x243F6A8885A308D3) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    h = (h ^ word) * 0x9E3779B97F4A7C15;
    h ^= h >> 29;
  }
  for (; i < size; i++) h = (h ^ bytes[i]) * 0x100000001B3;
  return h;
}

struct Kept {
  uint64_t Hash;
  int64_t Elapsed;
  int64_t Frame;
};

struct Table {
  bool RealConsole;
  int64_t TvFrameCycles;
  size_t StateSize;
  int32_t RamSize = 0;
  int32_t Pages = 0;
  int64_t Boundaries = 0;
  bool Full = false;
  std::vector<Kept> Frames;
  std::vector<uint8_t> States;          // StateSize bytes a frame
  std::vector<uint32_t> FramePages;     // Pages page numbers a frame
  std::vector<uint8_t> PagePool;        // PageSize bytes a page
  std::vector<uint64_t> PageHashes;
  // Open addressing, probed linearly: the hashes (0: a free slot) and the
  // frames they are of. One look costs one cache line where a map of nodes
  // costs a miss for each.
  std::vector<uint64_t> SlotHashes = std::vector<uint64_t>(size_t{1} << 16);
  std::vector<uint32_t> SlotFrames = std::vector<uint32_t>(size_t{1} << 16);
  size_t Used = 0;
};

void Insert(Table& t, uint64_t h, uint32_t frame) {
  const size_t mask = t.SlotHashes.size() - 1;
  size_t i = h & mask;
  while (t.SlotHashes[i] != 0) i = (i + 1) & mask;
  t.SlotHashes[i] = h;
  t.SlotFrames[i] = frame;
  t.Used++;
}

// The table twice as large once it is half full.
void Grow(Table& t) {
  std::vector<uint64_t> hashes(t.SlotHashes.size() * 2);
  std::vector<uint32_t> frames(t.SlotFrames.size() * 2);
  hashes.swap(t.SlotHashes);
  frames.swap(t.SlotFrames);
  t.Used = 0;
  for (size_t i = 0; i < hashes.size(); i++)
    if (hashes[i] != 0) Insert(t, hashes[i], frames[i]);
}
Table* Watch = nullptr;

size_t TableBytes(const Table& t) {
  return t.Frames.capacity() * sizeof(Kept) + t.States.capacity() + t.FramePages.capacity() * 4 +
         t.PagePool.capacity() + t.PageHashes.capacity() * 8 + t.SlotHashes.size() * 12;
}

void Put16(uint8_t* at, uint16_t v) { std::memcpy(at, &v, 2); }
void Put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
void Put64(uint8_t* at, uint64_t v) { std::memcpy(at, &v, 8); }

void PutRegisters(uint8_t* state, uint8_t a, uint8_t x, uint8_t y, uint8_t p, uint8_t s, uint16_t pc,
                  int64_t elapsed) {
  state[0] = a;
  state[1] = x;
  state[2] = y;
  state[3] = p;
  state[4] = s;
  Put16(state + 6, pc);
  state[8] = uint8_t(elapsed % CyclesPerScanLine);
}

// The real console's state at cycle count `count`, the cartridge's RAM
// apart.
void PutConsole(uint8_t* state, const ConsoleChips& chips, uint8_t dataBus, int64_t count) {
  state[5] = dataBus;
  // The timer: before its underflow, its load and the cycles since; after
  // it, it counts one a cycle and wraps, and only its place in the 256 and
  // its interval (to which a read of INTIM returns it) are seen.
  const RiotChip& riot = chips.Riot;
  const int64_t elapsed = riot.TimerStart - count;
  const int64_t span = int64_t{riot.TimerValue} << riot.TimerShift;
  state[10] = riot.TimerShift;
  if (elapsed <= span) {
    state[11] = riot.TimerValue;
    Put32(state + 12, uint32_t(elapsed));
  } else {
    state[9] = 1;
    Put32(state + 12, uint32_t((elapsed - span - 1) & 0xFF));
  }
  std::memcpy(state + 16, riot.Ports, 4);
  std::memcpy(state + 20, chips.Tia.WriteRegisters, 64);
  std::memcpy(state + 84, MemoryImage + 0x80, 128);
  const CartridgeChip& cart = chips.Cartridge;
  std::memcpy(state + 212, cart.Banks, 8);
  state[220] = cart.Armed;
  state[221] = uint8_t(cart.Scheme);
  // The window's map (its slices, what they watch) is the scheme's of its
  // banks and FE's armed access: the schemes map nothing else
  // (cartridge_schemes.cpp).
  if (cart.Scheme == BankScheme::DPC) {
    // The oscillator's steps up to now are taken on a copy, so that what is
    // compared is the chip as the program would find it at this moment.
    DpcChip dpc = cart.Dpc;
    AdvanceDpcOscillator(dpc, count);
    std::memcpy(state + 232, dpc.Tops, 8);
    std::memcpy(state + 240, dpc.Bottoms, 8);
    std::memcpy(state + 248, dpc.Counters, 16);
    std::memcpy(state + 264, dpc.Flags, 8);
    state[272] = dpc.MusicModes;
    state[273] = dpc.Random;
    Put64(state + 280, uint64_t(dpc.ClockCarry));
  }
}

const uint8_t* PoolPage(const Table& t, uint32_t page) { return t.PagePool.data() + size_t{page} * PageSize; }

int32_t PageLength(const Table& t, int32_t page) { return std::min(PageSize, t.RamSize - page * PageSize); }

// One boundary: compared with every kept state of its hash, and kept where
// none is equal.
void WatchState(const uint8_t* state, const uint8_t* ram, int64_t elapsed) {
  Table& t = *Watch;
  const int64_t frame = t.Boundaries++;
  if (elapsed < FrameWatchFromCycle) return;

  // The cartridge's pages: the previous kept frame's where unchanged.
  const uint32_t* last = t.Frames.empty() ? nullptr : t.FramePages.data() + (t.Frames.size() - 1) * t.Pages;
  uint32_t pages[0x8000 / PageSize];
  uint64_t pageHashes[0x8000 / PageSize];
  uint64_t h = Hash(state, t.StateSize);
  for (int32_t p = 0; p < t.Pages; p++) {
    const uint8_t* now = ram + p * PageSize;
    const int32_t length = PageLength(t, p);
    if (last && std::memcmp(PoolPage(t, last[p]), now, size_t(length)) == 0) {
      pages[p] = last[p];
      pageHashes[p] = t.PageHashes[last[p]];
    } else {
      pages[p] = UINT32_MAX;
      pageHashes[p] = Hash(now, size_t(length));
    }
    h = (h ^ pageHashes[p]) * 0x9E3779B97F4A7C15;
  }
  h += h == 0;

  const size_t mask = t.SlotHashes.size() - 1;
  for (size_t i = h & mask; t.SlotHashes[i] != 0; i = (i + 1) & mask) {
    if (t.SlotHashes[i] != h) continue;
    const uint32_t c = t.SlotFrames[i];
    if (std::memcmp(t.States.data() + size_t{c} * t.StateSize, state, t.StateSize) != 0) continue;
    const uint32_t* theirs = t.FramePages.data() + size_t{c} * t.Pages;
    bool equal = true;
    for (int32_t p = 0; p < t.Pages && equal; p++) {
      if (theirs[p] == pages[p]) continue;
      equal = std::memcmp(PoolPage(t, theirs[p]), ram + p * PageSize, size_t(PageLength(t, p))) == 0;
    }
    if (!equal) continue;
    const Kept& earlier = t.Frames[c];
    Loop = FoundLoop{earlier.Elapsed, elapsed - earlier.Elapsed, frame - earlier.Frame};
    FrameWatchOn = false;
    NextTvFrameWatch = INT64_MIN;
    LoopFound.store(true, std::memory_order_release);
    return;
  }

  if (t.Full) return;
  for (int32_t p = 0; p < t.Pages; p++) {
    if (pages[p] != UINT32_MAX) continue;
    pages[p] = uint32_t(t.PageHashes.size());
    const uint8_t* now = ram + p * PageSize;
    t.PagePool.insert(t.PagePool.end(), now, now + PageLength(t, p));
    t.PagePool.resize(t.PageHashes.size() * PageSize + PageSize);
    t.PageHashes.push_back(pageHashes[p]);
  }
  const uint32_t index = uint32_t(t.Frames.size());
  t.Frames.push_back(Kept{h, elapsed, frame});
  t.States.insert(t.States.end(), state, state + t.StateSize);
  t.FramePages.insert(t.FramePages.end(), pages, pages + t.Pages);
  Insert(t, h, index);
  if (t.Used * 2 > t.SlotHashes.size()) Grow(t);
  if (TableBytes(t) >= FrameWatchBudget) t.Full = true;
}

}  // namespace

void StartFrameWatch(bool realConsole, BankScheme scheme, int64_t cyclePeriod, int64_t tvFrameCycles) {
  StopFrameWatch();
  Watch = new Table;
  Watch->RealConsole = realConsole;
  Watch->RamSize = realConsole ? CartridgeRamSize(scheme) : 0;
  Watch->Pages = (Watch->RamSize + PageSize - 1) / PageSize;
  Watch->TvFrameCycles = tvFrameCycles;
  Watch->StateSize = realConsole ? RealConsoleStateSize : MinimalStateSize;
  // Room for 30 minutes of NTSC frames at once, so that the table is never
  // copied as it grows; pages that are never written are never touched.
  constexpr size_t Frames = 30 * 60 * 60 + 64;
  Watch->Frames.reserve(Frames);
  Watch->States.reserve(Frames * Watch->StateSize);
  LoopFound.store(false);
  Loop = FoundLoop{};
  FrameWatchOn = realConsole;
  NextTvFrameWatch = cyclePeriod;
}

void StopFrameWatch() {
  FrameWatchOn = false;
  NextTvFrameWatch = INT64_MIN;
  delete Watch;
  Watch = nullptr;
}

size_t FrameWatchBytes() { return Watch ? TableBytes(*Watch) : 0; }

void WatchConsoleFrame(ConsoleChips* chips, uint8_t a, uint8_t x, uint8_t y, uint8_t p, uint8_t s, uint16_t pc,
                       uint8_t dataBus, int64_t cyclePeriod, int64_t count) {
  if (!Watch) return;
  uint8_t state[LargestStateSize] = {};
  const int64_t elapsed = cyclePeriod - count;
  PutRegisters(state, a, x, y, p, s, pc, elapsed);
  PutConsole(state, *chips, dataBus, count);
  WatchState(state, chips->Cartridge.Ram, elapsed);
}

void WatchTvFrame(const ConsoleState& state) {
  if (!Watch || NextTvFrameWatch == INT64_MIN) return;
  NextTvFrameWatch -= Watch->TvFrameCycles;
  const int64_t elapsed = state.CyclePeriod - state.CycleCount;
  uint8_t buffer[LargestStateSize] = {};
  PutRegisters(buffer, state.A, state.X, state.Y, state.P, state.S, state.PC, elapsed);
  if (Watch->RealConsole) {
    if (state.Chips->Tia.VsyncStarts != 0) return;
    PutConsole(buffer, *state.Chips, state.DataBus, state.CycleCount);
    WatchState(buffer, state.Chips->Cartridge.Ram, elapsed);
    return;
  }
  // The TIA's cells, then the RAM and the stack page: all the minimal
  // machine keeps.
  std::memcpy(buffer + 16, MemoryImage, 0x40);
  std::memcpy(buffer + 80, MemoryImage + 0x80, 0x180);
  WatchState(buffer, nullptr, elapsed);
}
