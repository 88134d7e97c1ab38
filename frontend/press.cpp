#include "press.h"

#include <cmath>
#include <cstdlib>

#include "printable.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole plain decimal number, or false: digits, a point with digits after
// it or not, or a point and digits alone.
bool NumberOf(const std::string& text, double& value) {
  size_t i = 0, digits = 0;
  while (i < text.size() && IsDigit(text[i])) i++, digits++;
  if (i < text.size() && text[i] == '.') {
    i++;
    while (i < text.size() && IsDigit(text[i])) i++, digits++;
  }
  if (digits == 0 || i != text.size()) return false;
  value = std::strtod(text.c_str(), nullptr);
  return std::isfinite(value);
}

std::string Quoted(const std::string& text) { return "'" + PrintableName(text) + "'"; }

std::string KnownNames() {
  std::string names;
  for (int i = 0; i < InputNameCount; i++) names += std::string(i ? ", " : "") + InputNameText(InputName(i));
  return names;
}

// One event, or what is wrong with it.
bool ReadPress(const std::string& event, InputPress& press, std::string& wrong) {
  const size_t at = event.find('@');
  if (at == std::string::npos) {
    wrong = "the event " + Quoted(event) + " has no '@': an event is NAME@SECONDS or NAME@SECONDS+HOLD";
    return false;
  }
  const std::string name = event.substr(0, at);
  if (!InputOfName(name, press.Name)) {
    wrong = (name.empty() ? "the event " + Quoted(event) + " names no input"
                          : "the event " + Quoted(event) + " names no input called " + Quoted(name)) +
            ".. The inputs are " + KnownNames();
    return false;
  }
  const std::string times = event.substr(at + 1);
  const size_t plus = times.find('+');
  const std::string seconds = times.substr(0, plus);
  if (!NumberOf(seconds, press.Seconds)) {
    wrong = "the event " + Quoted(event) + " has no time after '@': " + Quoted(seconds) +
            " is not a number of seconds such as 2.5 (0 or more, plain digits)";
    return false;
  }
  press.Hold = DefaultHold;
  if (plus == std::string::npos) return true;
  if (InputToggles(press.Name)) {
    wrong = "the event " + Quoted(event) + " holds " + InputNameText(press.Name) +
            ", a switch that stays where it is put until it is pressed again: it takes no hold";
    return false;
  }
  const std::string hold = times.substr(plus + 1);
  if (!NumberOf(hold, press.Hold)) {
    wrong = "the event " + Quoted(event) + " has no hold after '+': " + Quoted(hold) +
            " is not a number of seconds such as 0.5 (plain digits)";
    return false;
  }
  if (!(press.Hold > 0)) {
    wrong = "the event " + Quoted(event) + " holds its input for no time: a hold is more than 0 seconds";
    return false;
  }
  return true;
}

}  // namespace

std::vector<InputPress> ReadPresses(const std::string& list, std::string& wrong) {
  std::vector<InputPress> presses;
  wrong.clear();
  if (list.empty()) {
    wrong = "the list of events is empty: give at least one, such as fire@2.5";
    return presses;
  }
  size_t start = 0;
  for (int number = 1;; number++) {
    const size_t comma = list.find(',', start);
    const std::string event = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (event.empty()) {
      wrong = "event " + std::to_string(number) + " of " + Quoted(list) + " is empty: events are separated by one comma";
      presses.clear();
      return presses;
    }
    InputPress press;
    if (!ReadPress(event, press, wrong)) {
      presses.clear();
      return presses;
    }
    presses.push_back(press);
    if (comma == std::string::npos) return presses;
    start = comma + 1;
  }
}

std::string LatePress(const std::string& list, const std::vector<InputPress>& presses, int32_t endSeconds) {
  if (endSeconds <= 0) return "";
  size_t start = 0;
  for (const InputPress& press : presses) {
    const size_t comma = list.find(',', start);
    const std::string event = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (press.Seconds >= endSeconds)
      return "the event " + Quoted(event) + " starts at or past the run's end, " + std::to_string(endSeconds) +
             " s in (-time)";
    start = comma + 1;
  }
  return "";
}
