#include "platform/dos_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/cp437.h"
#include "platform/errors.h"

namespace tarnwell::platform {
namespace {

using error::kBadFileMode;
using error::kBadFileName;

constexpr std::array<std::string_view, 11> kDeviceNames = {
    "NULL:", "KYBD:", "SCRN:", "CONS:", "LPT1:", "LPT2:",
    "LPT3:", "COM1:", "COM2:", "COM3:", "COM4:",
};

bool names_a_device(std::string_view name) {
  if (name.size() < 5)
    return false;
  const std::string_view head = name.substr(0, 5);
  return std::any_of(kDeviceNames.begin(), kDeviceNames.end(),
                     [&](std::string_view device) { return same_ignoring_case(head, device); });
}

// The entries of directory `dir` (a system path, "" for the current directory) whose names
// differ from `part` only in letter case, in byte order.
std::vector<std::string> entries_ignoring_case(Sys& sys, const std::string& dir,
                                               std::string_view part) {
  std::vector<std::string> entries;
  std::vector<std::string> matching;
  if (sys.list_directory(dir.empty() ? "." : dir.c_str(), entries) != 0)
    return matching;
  for (const std::string& entry : entries) {
    // An entry whose name has no code-page-437 spelling cannot be the one typed.
    const std::optional<std::string> spelled = utf8_to_cp437(entry);
    if (spelled && same_ignoring_case(*spelled, part))
      matching.push_back(entry);
  }
  std::sort(matching.begin(), matching.end());
  return matching;
}

[[noreturn]] void refuse_ambiguous(std::string_view name, const std::vector<std::string>& found) {
  std::string list;
  for (const std::string& entry : found) {
    list += list.empty() ? "" : ", ";
    list += utf8_to_cp437(entry).value_or(entry);
  }
  throw RuntimeError::about_file(kBadFileName, std::string(name),
                                 "more than one file has that name in another case: " + list);
}

// The system name for one part of the path inside `dir`; `typed` is the part as typed.
std::string resolve_part(Sys& sys, const std::string& dir, std::string_view part,
                         std::string_view typed, std::string_view whole_name) {
  std::string exact = cp437_to_utf8(part);
  if (part.empty() || part == "." || part == "..")
    return exact;
  struct stat st {};
  if (sys.lstat((dir + exact).c_str(), &st) == 0)
    return exact;
  // Only a name that is not there is looked for in other cases; any other refusal is left for
  // the open to report.
  if (errno != ENOENT)
    return exact;
  const std::vector<std::string> found = entries_ignoring_case(sys, dir, part);
  if (found.empty())
    return exact;
  if (found.size() == 1)
    return found.front();
  std::string as_typed = cp437_to_utf8(typed);
  if (std::find(found.begin(), found.end(), as_typed) != found.end())
    return as_typed;
  refuse_ambiguous(whole_name, found);
}

// The parts of a name: what stands between the separators "/" and "\".
std::vector<std::string_view> name_parts(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = name.find_first_of("/\\", start);
    parts.push_back(
        name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos)
      return parts;
    start = end + 1;
  }
}

}  // namespace

std::uint8_t dos_upper(std::uint8_t code) {
  if (code >= 'a' && code <= 'z')
    return static_cast<std::uint8_t>(code - 'a' + 'A');
  switch (code) {
    case 0x84:
      return 0x8E;  // ä Ä
    case 0x94:
      return 0x99;  // ö Ö
    case 0x81:
      return 0x9A;  // ü Ü
    case 0x82:
      return 0x90;  // é É
    case 0xA4:
      return 0xA5;  // ñ Ñ
    case 0x86:
      return 0x8F;  // å Å
    case 0x87:
      return 0x80;  // ç Ç
    default:
      return code;
  }
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return dos_upper(static_cast<std::uint8_t>(x)) == dos_upper(static_cast<std::uint8_t>(y));
  });
}

void check_dos_name(std::string_view name) {
  const std::string file(name);
  if (name.empty())
    throw RuntimeError::about_file(kBadFileName, file, "no name given");
  if (name.find_first_of("*?") != std::string_view::npos)
    throw RuntimeError::about_file(kBadFileName, file, "a name holding \"*\" or \"?\"");
  if (name.find('\0') != std::string_view::npos)
    throw RuntimeError::about_file(kBadFileName, file, "a name holding a 0 byte");
  if (names_a_device(name))
    throw RuntimeError::about_file(kBadFileMode, file, "a device name");
}

std::string resolve_dos_name(Sys& sys, std::string_view name, std::string_view typed) {
  check_dos_name(name);
  // Upper-casing keeps every separator where it was, so the typed name's parts line up.
  if (typed.size() != name.size() || !same_ignoring_case(typed, name))
    typed = name;
  const std::vector<std::string_view> parts = name_parts(name);
  const std::vector<std::string_view> typed_parts = name_parts(typed);
  std::string path;  // the system name so far, ending in "/" when not empty
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      path += '/';
    path += resolve_part(sys, path, parts[i], typed_parts[i], name);
  }
  return path;
}

}  // namespace tarnwell::platform
