// A device that forwards to another one, which can be replaced while the console keeps its
// reference: the parameter error report starts on the plain batch output and, answered with C,
// goes on on the full-screen terminal.
#pragma once

#include "platform/device.h"

namespace tarnwell::shell {

class DeviceSwitch : public platform::Device {
 public:
  explicit DeviceSwitch(platform::Device& first) : target_(&first) {}

  void switch_to(platform::Device& next) { target_ = &next; }
  platform::Device& target() { return *target_; }

  void show(const platform::CellGrid& grid, bool now) override { target_->show(grid, now); }
  platform::Key wait_key(const platform::CellGrid& grid) override {
    return target_->wait_key(grid);
  }
  std::optional<platform::Key> poll_key(const platform::CellGrid& grid) override {
    return target_->poll_key(grid);
  }
  bool break_pending() const override { return target_->break_pending(); }
  platform::TextSink* text_sink() override { return target_->text_sink(); }

 private:
  platform::Device* target_;
};

}  // namespace tarnwell::shell
