#include "cli/rescue_report.h"

#include <cstdint>
#include <cstdio>

#include "platform/cp437.h"

namespace tarnwell::cli {
namespace {

std::string tsv_field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string hex_escape(const char* form, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, form, value);
  return text;
}

// The escape of one ASCII character inside a JSON string, or the character itself.
std::string json_ascii(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    default:
      break;
  }
  if (static_cast<unsigned char>(c) < 0x20)
    return hex_escape("\\u%04x", static_cast<unsigned char>(c));
  return std::string(1, c);
}

}  // namespace

std::optional<ReportForm> report_form(std::string_view name) {
  if (name == "human")
    return ReportForm::kHuman;
  if (name == "tsv")
    return ReportForm::kTsv;
  if (name == "json")
    return ReportForm::kJson;
  return std::nullopt;
}

std::string_view state_name(FileState state) {
  switch (state) {
    case FileState::kEnciphered:
      return "enciphered";
    case FileState::kPlain:
      return "plain";
    case FileState::kUnknown:
      break;
  }
  return "unknown";
}

std::string tsv_line(const Row& row) {
  std::string line = tsv_field(row.file);
  for (const std::string_view field :
       {state_name(row.state), std::string_view(row.keyword), std::string_view(row.grade),
        std::string_view(row.type), std::string_view(row.evidence),
        std::string_view(row.written)}) {
    line += '\t';
    line += tsv_field(field);
  }
  return line;
}

std::string json_string(std::string_view bytes) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    if (byte < 0x80) {
      out += json_ascii(bytes[pos++]);
      continue;
    }
    const std::size_t start = pos;
    if (platform::decode_utf8(bytes, pos)) {
      out.append(bytes.substr(start, pos - start));
    } else {
      out += hex_escape("\\udc%02x", byte);
      ++pos;
    }
  }
  return out + "\"";
}

std::string json_line(const Row& row) {
  const std::pair<const char*, std::string_view> fields[] = {
      {"file", row.file},       {"state", state_name(row.state)},
      {"keyword", row.keyword}, {"grade", row.grade},
      {"type", row.type},       {"evidence", row.evidence},
      {"written", row.written}};
  std::string line = "{";
  for (const auto& [name, value] : fields) {
    if (line.size() > 1)
      line += ',';
    line += json_string(name) + ':' + json_string(value);
  }
  return line + "}";
}

std::string keyword_line(const Row& row, bool named) {
  return (named ? row.file + "\t" : std::string()) + row.keyword + "\t" + row.grade + "\t" +
         row.evidence;
}

std::string plain_words(const Row& row) {
  const std::string what = row.type == "text" ? "reads as text" : "verifies as " + row.type;
  return "it already " + what + " (" + row.evidence + ")";
}

std::string check_line(const Row& row) {
  switch (row.state) {
    case FileState::kEnciphered:
      return row.file + ": enciphered with " + row.keyword + " (" + row.grade +
             "): " + row.evidence;
    case FileState::kPlain:
      return row.file + ": plain: " + plain_words(row);
    case FileState::kUnknown:
      break;
  }
  return row.file + ": unknown: " + row.evidence;
}

}  // namespace tarnwell::cli
