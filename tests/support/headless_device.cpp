/*
 * Steps join one queue at the back and leave it at the front, so keys, idle steps and breaks are
 * read in the order they were scripted. Both readers note the cursor before they look at the
 * queue, so its position is known even when they throw.
 */
#include "support/headless_device.h"

#include <algorithm>

namespace tarnwell::testing {

using platform::CellGrid;
using platform::Key;

void HeadlessDevice::type(std::string_view bytes) {
  // The cast keeps codes from 128 up intact where char is signed.
  for (char c : bytes)
    press(static_cast<std::uint8_t>(c));
}

void HeadlessDevice::press(std::uint8_t ch, std::uint8_t scan) {
  keys_.push_back(Step{Step::kKey, Key{ch, scan}});
}

void HeadlessDevice::extended(std::uint8_t scan) {
  press(0, scan);
}

void HeadlessDevice::idle(int steps) {
  for (int i = 0; i < steps; ++i)
    keys_.push_back(Step{Step::kIdle, {}});
}

void HeadlessDevice::break_key() {
  keys_.push_back(Step{Step::kBreak, Key{0, 0}});
}

// A break step counts as a key.
std::size_t HeadlessDevice::keys_left() const {
  return static_cast<std::size_t>(std::count_if(
      keys_.begin(), keys_.end(), [](const Step& s) { return s.kind != Step::kIdle; }));
}

// Once set, break_ stays set: nothing in the class clears it.
Key HeadlessDevice::take(const Step& step) {
  if (step.kind == Step::kBreak)
    break_ = true;
  return step.key;
}

Key HeadlessDevice::wait_key(const CellGrid& grid) {
  waiting_cursor_ = {grid.cursor_row, grid.cursor_col};
  // Waiting outlasts idle steps.
  while (!keys_.empty() && keys_.front().kind == Step::kIdle)
    keys_.pop_front();
  if (keys_.empty())
    throw platform::InputClosed{};
  const Step step = keys_.front();
  keys_.pop_front();
  return take(step);
}

std::optional<Key> HeadlessDevice::poll_key(const CellGrid& grid) {
  waiting_cursor_ = {grid.cursor_row, grid.cursor_col};
  // An empty script ends the test rather than letting a polling loop spin.
  if (keys_.empty())
    throw platform::InputClosed{};
  const Step step = keys_.front();
  keys_.pop_front();
  if (step.kind == Step::kIdle)
    return std::nullopt;
  return take(step);
}

}  // namespace tarnwell::testing
