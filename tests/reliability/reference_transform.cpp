// The oracle for the reliability scripts: transforms standard input as the stretch of a file's
// stream that starts at byte OFFSET, with the reference engine, and writes it to standard output.
//
//   reference_transform KEYWORD OFFSET <in >out
//
// The stream is the one a file job runs: restarted at byte 0 and carried on across all blocks.
// The three pointers are placed where OFFSET bytes of stream leave them, so a stretch far into a
// file of several GiB is checked without running the whole stream. It knows nothing of files,
// blocks or chunks: it is independent of the code under test except for the key schedule and
// the reference transform.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cipher/core.h"

namespace {

using namespace tarnwell::cipher;

// Where a pointer that starts at `start` (1 to period) stands after `offset` steps.
int pointer_after(int start, std::uint64_t offset, int period) {
  return static_cast<int>((static_cast<std::uint64_t>(start - 1) + offset) % period) + 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reference_transform KEYWORD OFFSET <in >out\n");
    return 2;
  }
  const std::string keyword = argv[1];
  if (!keyword_long_enough(keyword)) {
    std::fprintf(stderr, "reference_transform: the keyword needs 8 characters\n");
    return 2;
  }
  const std::uint64_t offset = std::strtoull(argv[2], nullptr, 10);
  const KeySchedule ks = schedule_for(keyword);
  CipherState cs;
  cs.ctrset = 0;
  cs.ptr1 = pointer_after(ks.loopptr1, offset, kPeriod1);
  cs.ptr2 = pointer_after(ks.loopptr2, offset, kPeriod2);
  cs.ptr3 = pointer_after(ks.loopptr3, offset, kPeriod3);

  std::vector<std::uint8_t> in(1 << 16), out(1 << 16);
  for (;;) {
    const std::size_t n = std::fread(in.data(), 1, in.size(), stdin);
    if (n == 0)
      break;
    transform_reference(ks, cs, std::span(in.data(), n), std::span(out.data(), n));
    if (std::fwrite(out.data(), 1, n, stdout) != n)
      return 1;
  }
  return std::ferror(stdin) ? 1 : 0;
}
