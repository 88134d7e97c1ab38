#include "console_inputs.h"

#include <algorithm>
#include <climits>
#include <cmath>

static const char* const InputNames[InputNameCount] = {"fire",  "up",     "down", "left", "right",
                                                        "reset", "select", "bw",   "p0a",  "p1a"};

const char* InputNameText(InputName name) { return InputNames[int(name)]; }

bool InputOfName(const std::string& name, InputName& input) {
  for (int i = 0; i < InputNameCount; i++) {
    const std::string known = InputNames[i];
    if (name.size() != known.size()) continue;
    bool same = true;
    for (size_t c = 0; c < name.size() && same; c++) {
      char letter = name[c];
      if (letter >= 'A' && letter <= 'Z') letter = char(letter - 'A' + 'a');
      same = letter == known[c];
    }
    if (same) {
      input = InputName(i);
      return true;
    }
  }
  return false;
}

namespace {

// Where an input is on its port, and which port.
enum class Port : uint8_t { Joysticks, Switches, Buttons };
struct Wiring {
  Port On;
  uint8_t Bit;
};
constexpr Wiring Wirings[InputNameCount] = {
    {Port::Buttons, 0x80},   // fire: INPT4 bit 7
    {Port::Joysticks, 0x10}, // up
    {Port::Joysticks, 0x20}, // down
    {Port::Joysticks, 0x40}, // left
    {Port::Joysticks, 0x80}, // right
    {Port::Switches, 0x01},  // reset
    {Port::Switches, 0x02},  // select
    {Port::Switches, 0x08},  // bw: the colour switch, 1 colour
    {Port::Switches, 0x40},  // p0a: the left difficulty, 1 A
    {Port::Switches, 0x80},  // p1a: the right difficulty, 1 A
};

uint8_t& PinsOf(InputPins& pins, Port port) {
  switch (port) {
    case Port::Joysticks: return pins.Joysticks;
    case Port::Switches: return pins.Switches;
    default: return pins.Buttons;
  }
}

// An edge of a press: a held input pressed (+1) or let go (-1), or a
// switch toggled (0).
struct Edge {
  int64_t Elapsed;
  InputName Name;
  int Step;
};

// Far beyond any run (about 245,000 years at the console's clock) and far
// from the count's limits, so that the count of a change never overflows.
constexpr int64_t Never = int64_t{1} << 53;

int64_t CyclesOf(double seconds, int32_t cyclesPerSecond) {
  const double cycles = std::nearbyint(seconds * cyclesPerSecond);
  return cycles < double(Never) ? int64_t(cycles) : Never;
}

}  // namespace

std::vector<InputChange> InputChanges(const std::vector<InputPress>& presses, int32_t cyclesPerSecond) {
  std::vector<Edge> edges;
  for (const InputPress& press : presses) {
    const int64_t start = CyclesOf(press.Seconds, cyclesPerSecond);
    if (InputToggles(press.Name)) {
      edges.push_back({start, press.Name, 0});
      continue;
    }
    const int64_t end = std::max(start + 1, CyclesOf(press.Seconds + press.Hold, cyclesPerSecond));
    edges.push_back({start, press.Name, +1});
    edges.push_back({end, press.Name, -1});
  }
  // In time order, and at one cycle the presses before the releases, so
  // that a hold that starts where another of the same input ends keeps it held.
  std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
    return a.Elapsed != b.Elapsed ? a.Elapsed < b.Elapsed : a.Step > b.Step;
  });

  std::vector<InputChange> changes;
  InputPins pins = InputsAtRest;
  int holds[InputNameCount] = {};
  for (size_t i = 0; i < edges.size();) {
    const int64_t at = edges[i].Elapsed;
    for (; i < edges.size() && edges[i].Elapsed == at; i++) {
      const Edge& edge = edges[i];
      const Wiring& wiring = Wirings[int(edge.Name)];
      uint8_t& port = PinsOf(pins, wiring.On);
      if (edge.Step == 0) {
        port ^= wiring.Bit;
        continue;
      }
      holds[int(edge.Name)] += edge.Step;
      if (holds[int(edge.Name)] > 0) {
        port &= uint8_t(~wiring.Bit);
      } else {
        port |= wiring.Bit;
      }
    }
    const InputPins& before = changes.empty() ? InputsAtRest : changes.back().Pins;
    if (!(pins == before) && at < Never) changes.push_back({at, pins});
  }
  return changes;
}

void ResetInputs(ConsoleInputs& inputs, int64_t cyclePeriod) {
  inputs.Pins = InputsAtRest;
  inputs.NextCount = INT64_MIN;
  inputs.LastChangeCount = cyclePeriod;
  inputs.CyclePeriod = cyclePeriod;
  inputs.Next = inputs.End = nullptr;
}

void ScheduleInputs(ConsoleInputs& inputs, const std::vector<InputChange>& changes) {
  inputs.Next = changes.data();
  inputs.End = changes.data() + changes.size();
  inputs.NextCount = changes.empty() ? INT64_MIN : inputs.CyclePeriod - changes.front().Elapsed;
  inputs.LastChangeCount = changes.empty() ? inputs.CyclePeriod : inputs.CyclePeriod - changes.back().Elapsed;
}

void RunInputs(ConsoleInputs& inputs, int64_t count) {
  while (inputs.Next != inputs.End && inputs.CyclePeriod - inputs.Next->Elapsed >= count) {
    inputs.Pins = inputs.Next->Pins;
    inputs.Next++;
  }
  inputs.NextCount = inputs.Next != inputs.End ? inputs.CyclePeriod - inputs.Next->Elapsed : INT64_MIN;
}
