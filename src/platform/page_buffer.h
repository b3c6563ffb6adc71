// The memory of a file job's chunk, on a page boundary. The kernel copies into and out of
// page-aligned memory about four times as fast as into memory 16 bytes off a page, which is
// where a plain heap block of a mebibyte starts (1 GiB from the page cache: 0.19 s against
// 0.76 s here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarnwell::platform {

class PageBuffer {
 public:
  // `size` bytes (at least one page's worth of memory is taken); throws std::bad_alloc.
  explicit PageBuffer(std::size_t size);
  ~PageBuffer();

  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::span<std::uint8_t> span() const { return {data_, size_}; }

 private:
  std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace tarnwell::platform
