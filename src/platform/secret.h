// Owners of memory that key material passes through (the keyword, the keys typed for it, the
// command tail that carries /KW=): each wipes what it held when it lets it go, so that no copy
// stays behind in freed memory, in a reused block or on the stack.
#pragma once

#include <string.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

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

// A string for key material. Its heap blocks are wiped as they go, and so is the short-string
// buffer inside the object itself (where a keyword of 8 characters lives) when it goes.
class SecretString : public std::basic_string<char, std::char_traits<char>, WipingAllocator<char>> {
  using Base = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

 public:
  using Base::Base;
  SecretString() = default;
  SecretString(const SecretString&) = default;
  SecretString(SecretString&&) = default;
  SecretString& operator=(const SecretString&) = default;
  SecretString& operator=(SecretString&&) = default;
  ~SecretString() { wipe(); }

  // Overwrites every byte it holds or held in its present buffer, and empties it.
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
