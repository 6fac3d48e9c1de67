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

}  // namespace zarvo
