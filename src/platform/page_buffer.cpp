#include "platform/page_buffer.h"

#include <cstdlib>
#include <new>

namespace tarnwell::platform {
namespace {

constexpr std::size_t kPage = 4096;

// aligned_alloc wants a size that is a multiple of the alignment.
std::size_t whole_pages(std::size_t size) {
  return (size + kPage - 1) / kPage * kPage + (size == 0 ? kPage : 0);
}

}  // namespace

PageBuffer::PageBuffer(std::size_t size)
    : data_(static_cast<std::uint8_t*>(std::aligned_alloc(kPage, whole_pages(size)))), size_(size) {
  if (data_ == nullptr)
    throw std::bad_alloc();
}

PageBuffer::~PageBuffer() {
  std::free(data_);
}

}  // namespace tarnwell::platform
