#pragma once

#include <charconv>
#include <string>

namespace zarvo {

// A number as the shortest decimal text that reads back to the same value,
// never in exponent form and without a decimal point for whole values
// (48, 12.5, 0.05, -30). Used for numbers handed to scripts and written into
// PDF content, where readers expect plain decimals.
template <class T>
std::string decimal_text(T value) {
  char buffer[400];  // the longest fixed form of a double fits
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

}  // namespace zarvo
