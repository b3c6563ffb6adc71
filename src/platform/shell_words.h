// Names written into a command for the user to run: absolute, and quoted the way a POSIX shell
// reads them back as one word, whatever characters they hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwell::platform {

// `text` as a POSIX shell reads it back as one word: as it is when it holds only
// [A-Za-z0-9._/+-], else in single quotes (a control character as $'\xNN', so that it is
// neither sent to the terminal nor lost).
std::string shell_quoted(std::string_view text);

// A relative path from the working directory, so that a command naming it works from anywhere.
std::string absolute_path(const std::string& path);

// The command that finishes a job in place stopped after its first `from` bytes:
// "tarnwell --in-place --from=N -- PATH", the path absolute and quoted.
std::string finishing_command(std::uint64_t from, const std::string& path);

}  // namespace tarnwell::platform
