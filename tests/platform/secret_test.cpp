// The string that holds keywords: whichever way it lets go of a keyword, no byte of it stays in
// the string's own buffer, the short-string buffer inside the object included.
#include "platform/secret.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <string_view>

namespace tarnwell::platform {
namespace {

// A keyword short enough to live inside the object, and one long enough to need the heap.
const std::string kShort = "QZ7XJ4WV";
const std::string kLong = kShort + "-a-keyword-line-that-does-not-fit-in-the-object";

// Every byte the string's buffer holds, the terminating one included.
std::string_view whole_buffer(const SecretString& s) {
  return {s.data(), s.capacity() + 1};
}

// Nothing of `keyword` in the buffer, and nothing at all past the text it now holds.
void expect_let_go(const SecretString& s, const std::string& keyword) {
  const std::string_view buffer = whole_buffer(s);
  EXPECT_EQ(buffer.find(keyword.substr(1)), std::string_view::npos) << "the keyword stayed";
  EXPECT_EQ(buffer.substr(s.size()).find_first_not_of('\0'), std::string_view::npos)
      << "bytes after the text stayed";
}

TEST(SecretString, EveryWayOfLettingGoWipesItsWholeBuffer) {
  struct Case {
    const char* how;
    std::function<void(SecretString&)> let_go;
  };
  const Case cases[] = {
      {"wiped", [](SecretString& s) { s.wipe(); }},
      {"wiped after shrinking",
       [](SecretString& s) {
         s.resize(2);
         s.wipe();
       }},
      {"a shorter text assigned over it",
       [](SecretString& s) {
         const SecretString other("AB");
         s = other;
       }},
      {"a shorter text moved over it", [](SecretString& s) { s = SecretString("AB"); }},
      {"moved into a new string", [](SecretString& s) { const SecretString taken(std::move(s)); }},
      {"moved over another string",
       [](SecretString& s) {
         SecretString other("AB");
         other = std::move(s);
       }},
  };
  for (const std::string& keyword : {kShort, kLong}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.how) + ", " + std::to_string(keyword.size()) + " characters");
      SecretString s(keyword);
      c.let_go(s);
      expect_let_go(s, keyword);
    }
  }
}

// The object itself, gone as a local goes when an exception passes (the first of two answers
// when the second prompt fails): its short-string buffer holds the keyword no more.
TEST(SecretString, GoingAwayWipesTheBufferInsideTheObject) {
  alignas(SecretString) unsigned char storage[sizeof(SecretString)];
  auto* s = new (storage) SecretString(kShort);
  ASSERT_NE(whole_buffer(*s).find(kShort), std::string_view::npos);
  s->~SecretString();
  const std::string_view bytes(reinterpret_cast<const char*>(storage), sizeof storage);
  EXPECT_EQ(bytes.find(kShort.substr(1)), std::string_view::npos);
}

TEST(SecretString, CopiesAndMovesKeepTheText) {
  const SecretString original(kLong);
  SecretString copy(original);
  EXPECT_EQ(copy, original);
  SecretString moved(std::move(copy));
  EXPECT_EQ(moved.view(), kLong);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): the source is left empty
  SecretString assigned("AB");
  assigned = moved;
  EXPECT_EQ(assigned.view(), kLong);
  assigned = SecretString(kShort);
  EXPECT_EQ(assigned.view(), kShort);
}

}  // namespace
}  // namespace tarnwell::platform
