// The batch road's plain text: what the screen shows, row by row, without control characters.
#include "platform/plain_device.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tarnwell::platform {
namespace {

// Runs `write` against a device printing into a memory stream and returns what came out.
template <typename Write>
std::string output_of(Write write) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  {
    PlainDevice device(-1, out);
    write(device);
    device.finish();
  }
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(PlainDevice, RowsEndWithLineBreaksAndTheLastRowIsEnded) {
  EXPECT_EQ(output_of([](PlainDevice& d) {
              d.put('a', 1);
              d.put('b', 2);
              d.new_row();
              d.new_row();
              d.put('c', 1);
            }),
            "ab\n\nc\n");
  EXPECT_EQ(output_of([](PlainDevice&) {}), "") << "nothing written: no line";
}

TEST(PlainDevice, AKeyEchoedOverItsUnderscoreShowsAlone) {
  EXPECT_EQ(output_of([](PlainDevice& d) {
              d.put('?', 1);
              d.put('_', 2);
              CellGrid grid;
              grid.cursor_col = 2;  // the program waits with the cursor on the underscore
              d.show(grid, true);
              d.put('C', 2);
              d.new_row();
            }),
            "?C\n");
}

TEST(PlainDevice, ControlCodesGoOutAsTheirSymbols) {
  EXPECT_EQ(output_of([](PlainDevice& d) {
              d.put(27, 1);
              d.put(7, 2);
              d.put(0, 3);
              d.put(0x84, 4);
            }),
            "\u2190\u2022 \u00E4\n");
}

}  // namespace
}  // namespace tarnwell::platform
