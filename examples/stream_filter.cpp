// An example of the tarnwell library: enciphers or deciphers standard input onto standard
// output (the same run does both), starting the stream at an optional byte offset, so that a
// piece cut out of a larger file can be done on its own.
//
//   TARNWELL_KEYWORD=A1B2C3D4 stream_filter [OFFSET] < INPUT > OUTPUT
//
// The keyword comes from the environment rather than the command line, where other users of
// the machine could see it.
#include <tarnwell/tarnwell.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("stream_filter with tarnwell %s (headers %s)\n", tarnwell::version_string(),
                TARNWELL_VERSION_STRING);
    return 0;
  }
  const char* keyword = std::getenv("TARNWELL_KEYWORD");
  if (argc > 2 || keyword == nullptr) {
    std::fprintf(stderr, "usage: TARNWELL_KEYWORD=KEYWORD %s [OFFSET] < INPUT > OUTPUT\n", argv[0]);
    return 1;
  }
  try {
    const tarnwell::Key key(keyword);
    std::uint64_t offset = argc == 2 ? std::stoull(argv[1]) : 0;
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), stdin)) > 0) {
      const std::span<std::uint8_t> chunk(buffer.data(), got);
      tarnwell::transform(key, offset, chunk);
      offset += got;
      if (std::fwrite(chunk.data(), 1, chunk.size(), stdout) != chunk.size()) {
        std::perror("stream_filter: writing");
        return 2;
      }
    }
    if (std::ferror(stdin) || std::fflush(stdout) != 0) {
      std::perror("stream_filter");
      return 2;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "stream_filter: %s\n", error.what());
    return 1;
  }
  return 0;
}
