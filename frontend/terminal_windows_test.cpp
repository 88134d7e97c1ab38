// What the console window's input queue may hold, and which of it counts as
// the key press that ends a run.
#include <gtest/gtest.h>

#include "terminal_windows_keys.h"

namespace {

INPUT_RECORD Key(bool down, WORD virtualKey, char character, DWORD controls = 0) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.uChar.AsciiChar = character;
  record.Event.KeyEvent.dwControlKeyState = controls;
  return record;
}

INPUT_RECORD Other(WORD type) {
  INPUT_RECORD record{};
  record.EventType = type;
  return record;
}

TEST(ConsoleKeys, OnlyAKeyGoingDownWithACharacterOrAnExtendedCodeCounts) {
  const struct { const char* what; INPUT_RECORD record; bool counts; } cases[] = {
      {"q down", Key(true, 'Q', 'q'), true},
      {"q up", Key(false, 'Q', 'q'), false},
      {"space", Key(true, VK_SPACE, ' '), true},
      {"Enter", Key(true, VK_RETURN, '\r'), true},
      {"Escape", Key(true, VK_ESCAPE, 27), true},
      {"Ctrl+A", Key(true, 'A', 1, LEFT_CTRL_PRESSED), true},
      {"F1", Key(true, VK_F1, 0), true},
      {"F12", Key(true, VK_F12, 0), true},
      {"Insert", Key(true, VK_INSERT, 0, ENHANCED_KEY), true},
      {"Delete", Key(true, VK_DELETE, 0, ENHANCED_KEY), true},
      {"Home", Key(true, VK_HOME, 0, ENHANCED_KEY), true},
      {"End", Key(true, VK_END, 0, ENHANCED_KEY), true},
      {"Page Up", Key(true, VK_PRIOR, 0, ENHANCED_KEY), true},
      {"Page Down", Key(true, VK_NEXT, 0, ENHANCED_KEY), true},
      {"cursor left", Key(true, VK_LEFT, 0, ENHANCED_KEY), true},
      {"cursor down", Key(true, VK_DOWN, 0, ENHANCED_KEY), true},
      {"F1 up", Key(false, VK_F1, 0), false},
      {"Shift alone", Key(true, VK_SHIFT, 0, SHIFT_PRESSED), false},
      {"Ctrl alone", Key(true, VK_CONTROL, 0, LEFT_CTRL_PRESSED), false},
      {"Alt alone", Key(true, VK_MENU, 0, LEFT_ALT_PRESSED), false},
      {"Caps Lock", Key(true, VK_CAPITAL, 0), false},
      {"mouse", Other(MOUSE_EVENT), false},
      {"focus", Other(FOCUS_EVENT), false},
      {"menu", Other(MENU_EVENT), false},
      {"window size", Other(WINDOW_BUFFER_SIZE_EVENT), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsKeyPress(c.record), c.counts) << c.what;
}

}  // namespace
