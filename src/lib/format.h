#pragma once

#include <initializer_list>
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
inline std::string hex_text(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// Standard Base64 with padding and no line breaks: how files and page
// images travel to the page.
std::string base64_text(std::string_view bytes);

// The bytes `hex_text` wrote; a character that is no lower-case digit reads as 0.
inline std::string bytes_of_hex(std::string_view hex) {
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
  };
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
  return bytes;
}

}  // namespace zarvo
