#include "printable.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintableName, ControlCharactersAreEscapedAndNothingElse) {
  const struct { std::string name, shown; } cases[] = {
      {"song.bin", "song.bin"},
      {"", ""},
      {"dir/with space/and'quote.bin", "dir/with space/and'quote.bin"},
      {"caf\xC3\xA9 \xE2\x99\xAB.bin", "caf\xC3\xA9 \xE2\x99\xAB.bin"},  // UTF-8 letters stay
      {"\x1B[2J", "\\x1B[2J"},
      {"a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
      {"del\x7F", "del\\x7F"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"csi\xC2\x9B" "31m", "csi\\xC2\\x9B31m"},  // a C1 control in its UTF-8 form
      {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},            // the next code point is no control
      {"end\xC2", "end\xC2"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableName(c.name), c.shown) << c.shown;
}

}  // namespace
