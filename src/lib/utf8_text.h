#pragma once

#include <glib.h>

#include <string>
#include <string_view>

namespace zarvo {

// Bytes as UTF-8 text: each byte that does not belong to a valid sequence
// (a NUL included) becomes U+FFFD. Script output, error texts of other
// programs and decoded request paths all go through here.
inline std::string string_from_utf8_lossy(std::string_view bytes) {
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string text(valid);
  g_free(valid);
  return text;
}

}  // namespace zarvo
