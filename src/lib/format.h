#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

// Fills each "{}" of a message template with the next value, in order.
// Message texts are user-facing and fixed; only their placeholders vary.
inline std::string format_message(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = values.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next != values.end()) {
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// The bytes as lower-case hexadecimal, two digits each: how paths and
// arguments travel to helper processes (no quoting, no blank, any byte) and
// how random keys are written.
std::string hex_text(std::string_view bytes);

// Standard Base64 with padding and no line breaks: how files and page
// images travel to the page.
std::string base64_text(std::string_view bytes);

// The bytes `hex_text` wrote (either letter case); nothing when the text is
// not pairs of hexadecimal digits.
std::optional<std::string> bytes_of_hex(std::string_view hex);

}  // namespace zarvo
