#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/device.h"
#include "platform/errors.h"

namespace tarnwell::testing {

// A device for tests: keys come from a script, the screen is only the model.
//
// When the script is used up, both wait_key and poll_key throw platform::InputClosed, so a
// scripted routine that would wait for more keys ends the test instead of spinning. A script
// may hold idle steps, on which poll_key reports "no key" once (wait_key passes over them),
// and a Ctrl+Break step, which notes the break when it is read and delivers the key code 0
// and scan 0 as the PC keyboard does for Ctrl+Break.
// With `plain_text` the device also offers a text sink that records the screen's stream: the
// codes as bytes and '\n' for every new row.
class HeadlessDevice : public platform::Device {
 public:
  explicit HeadlessDevice(bool plain_text = false) : plain_text_(plain_text) {}

  void type(std::string_view bytes);  // ordinary keys, one per byte
  void press(std::uint8_t ch, std::uint8_t scan = 0);
  void extended(std::uint8_t scan);     // an extended key: code 0 and the scan code
  void idle(int steps = 1);             // poll_key finds no key `steps` times
  void ctrl_break() { break_ = true; }  // pressed now, before any scripted key
  void break_key();                     // pressed when the script reaches this point
  std::size_t keys_left() const;        // keys still in the script (idle steps not counted)
  int shows() const { return shows_; }  // how often the console asked to be shown
  // Where the cursor was shown the last time a key was asked for (row, column).
  std::pair<int, int> cursor_while_waiting() const { return waiting_cursor_; }

  void show(const platform::CellGrid&, bool) override { ++shows_; }
  platform::Key wait_key(const platform::CellGrid& grid) override;
  std::optional<platform::Key> poll_key(const platform::CellGrid& grid) override;
  bool break_pending() const override { return break_; }
  platform::TextSink* text_sink() override { return plain_text_ ? &recorder_ : nullptr; }

  const std::string& text() const { return recorder_.text; }  // the recorded stream

 private:
  struct Recorder : platform::TextSink {
    void put(std::uint8_t code, int) override { text.push_back(static_cast<char>(code)); }
    void new_row() override { text.push_back('\n'); }
    std::string text;
  };

  struct Step {
    enum Kind { kKey, kIdle, kBreak } kind = kKey;
    platform::Key key;
  };
  platform::Key take(const Step& step);

  std::deque<Step> keys_;
  bool break_ = false;
  bool plain_text_ = false;
  int shows_ = 0;
  std::pair<int, int> waiting_cursor_{0, 0};
  Recorder recorder_;
};

}  // namespace tarnwell::testing
