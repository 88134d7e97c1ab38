#include "printable.h"

#include <cstdio>

std::string PrintableName(const std::string& name) {
  std::string shown;
  shown.reserve(name.size());
  for (size_t i = 0; i < name.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // C0 controls and DEL, and the C1 controls in their UTF-8 form (C2 80 to
    // C2 9F), which a UTF-8 terminal obeys as well.
    const bool c1 = c == 0xC2 && i + 1 < name.size() &&
                    static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (c < 0x20 || c == 0x7F || c1) {
      const int count = c1 ? 2 : 1;
      for (int k = 0; k < count; k++) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(name[i + k]));
        shown += escaped;
      }
      i += count - 1;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}
