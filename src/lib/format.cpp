#include "lib/format.h"

#include <glib.h>
#include <qpdf/QUtil.hh>

#include <algorithm>

namespace zarvo {

std::string hex_text(std::string_view bytes) { return QUtil::hex_encode(std::string(bytes)); }

std::optional<std::string> bytes_of_hex(std::string_view hex) {
  // QUtil skips what is not a digit and pads an odd count; a damaged text
  // must not pass for other bytes.
  if (hex.size() % 2 != 0) return std::nullopt;
  if (!std::all_of(hex.begin(), hex.end(), [](char c) { return g_ascii_isxdigit(c); })) return std::nullopt;
  return QUtil::hex_decode(std::string(hex));
}

std::string base64_text(std::string_view bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text = encoded;
  g_free(encoded);
  return text;
}

}  // namespace zarvo
