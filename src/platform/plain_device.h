// The batch road's device: what the program writes to its screen goes to an output stream as
// plain text, a line break wherever the screen goes to a new row, never an escape sequence. A
// key is read from the terminal in raw mode when input is a terminal, else as one byte.
#pragma once

#include <cstdio>
#include <string>

#include "platform/device.h"

namespace tarnwell::platform {

class PlainDevice : public Device, public TextSink {
 public:
  PlainDevice(int in_fd, std::FILE* out);

  void show(const CellGrid&, bool now) override;
  Key wait_key(const CellGrid& grid) override;
  std::optional<Key> poll_key(const CellGrid& grid) override;
  TextSink* text_sink() override { return this; }

  void put(std::uint8_t code, int col) override;
  void new_row() override;

  // Ends the last line of text if something stands on it, and flushes.
  void finish();

 private:
  void emit_up_to(std::size_t end);
  // On a terminal, the cell under the cursor (a prompt's underscore) goes out too, and the
  // terminal's cursor steps back onto it, where the key will be echoed.
  void show_cursor_cell(const CellGrid& grid);

  int in_fd_;
  std::FILE* out_;
  // The current row as the screen holds it, and how much of it is already out. A row goes out
  // when it is left, or up to the cursor when the program waits for a key; so a key echoed over
  // its underscore shows as the key alone.
  std::string row_;
  std::size_t emitted_ = 0;
  bool out_is_terminal_ = false;
};

}  // namespace tarnwell::platform
