// Owners of memory that key material passes through (the keyword, the keys typed for it, the
// command tail that carries /KW=): each wipes what it held when it lets it go, so that no copy
// stays behind in freed memory, in a reused block or on the stack.
#pragma once

#include <string.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwell::platform {

// An allocator whose blocks are wiped before they are given back: a container using it leaves
// nothing behind when it grows into a new block or goes away.
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>& /*other*/) noexcept {}  // NOLINT: converting
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    // T may be a pointer (a deque's map of blocks): its size is what is meant.
    explicit_bzero(p, n * sizeof(T));  // NOLINT(bugprone-sizeof-expression)
    std::allocator<T>{}.deallocate(p, n);
  }
  friend bool operator==(const WipingAllocator&, const WipingAllocator&) { return true; }
};

// The one owner of a keyword's text, or of any text that may carry one (the typed keys, a
// keyword file's line, the environment's copy, the command tail and its pieces). Every way it
// lets go of what it holds overwrites every byte of its buffer first: going away, wipe(), an
// assignment over it, a move out of it (a short string's characters would stay in the object
// moved from); and its heap blocks are wiped as it grows out of them. Nothing it held then
// stays behind in freed memory, in a reused block or on the stack. The ways it shrinks without
// letting go (erase, pop_back) leave the bytes in its own buffer, which it wipes in the end.
class SecretString : public std::basic_string<char, std::char_traits<char>, WipingAllocator<char>> {
  using Base = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

 public:
  using Base::Base;
  SecretString() = default;
  SecretString(const SecretString&) = default;
  SecretString(SecretString&& other) noexcept : Base(std::move(other)) {
    other.wipe();  // NOLINT(bugprone-use-after-move): what the move left in it is wiped
  }
  SecretString& operator=(const SecretString& other) {
    if (this != &other) {
      wipe();
      Base::operator=(other);
    }
    return *this;
  }
  SecretString& operator=(SecretString&& other) noexcept {
    if (this != &other) {
      wipe();
      Base::operator=(std::move(other));
      other.wipe();  // NOLINT(bugprone-use-after-move): what the move left in it is wiped
    }
    return *this;
  }
  ~SecretString() { wipe(); }

  // Overwrites every byte of the buffer it holds, the terminating one included, and empties
  // it. (The one rule for wiping a string; cipher's wipe of the schedule's strings keeps it.)
  void wipe() noexcept {
    explicit_bzero(data(), capacity() + 1);
    clear();
  }
  std::string_view view() const { return {data(), size()}; }
};

// A queue of keys: a key taken from it, or thrown away, is overwritten where it lay.
template <typename T>
class WipingQueue {
 public:
  WipingQueue() = default;
  WipingQueue(const WipingQueue&) = delete;
  WipingQueue& operator=(const WipingQueue&) = delete;
  ~WipingQueue() { clear(); }

  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  void push_back(const T& item) { items_.push_back(item); }
  const T& front() const { return items_.front(); }
  // The oldest item, out of the queue; its place is wiped.
  T take_front() {
    const T item = items_.front();
    explicit_bzero(&items_.front(), sizeof(T));
    items_.pop_front();
    return item;
  }
  void clear() noexcept {
    for (T& item : items_)
      explicit_bzero(&item, sizeof(T));
    items_.clear();
  }

 private:
  std::deque<T, WipingAllocator<T>> items_;
};

}  // namespace tarnwell::platform
