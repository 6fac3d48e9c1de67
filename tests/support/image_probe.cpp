#include "support/image_probe.h"

#include <glib.h>

#include "support/test_support.h"

namespace zarvo::test {
namespace {

int big_endian(std::string_view bytes, size_t at, size_t count) {
  int value = 0;
  for (size_t i = 0; i < count; ++i) value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Walks the JPEG segments up to the first start-of-frame marker, which holds
// the picture's size.
ImageProbe probe_jpeg(std::string_view bytes) {
  size_t at = 2;
  while (at + 9 < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) != 0xFF) return {};
    unsigned char marker = static_cast<unsigned char>(bytes[at + 1]);
    bool start_of_frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (start_of_frame) return {"jpeg", big_endian(bytes, at + 7, 2), big_endian(bytes, at + 5, 2)};
    at += 2 + static_cast<size_t>(big_endian(bytes, at + 2, 2));
  }
  return {};
}

}  // namespace

ImageProbe probe_image(std::string_view bytes) {
  if (bytes.size() >= 24 && bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n" && bytes.substr(12, 4) == "IHDR")
    return {"png", big_endian(bytes, 16, 4), big_endian(bytes, 20, 4)};
  if (bytes.size() >= 4 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return probe_jpeg(bytes);
  return {};
}

ImageProbe probe_image_file(const std::string& path) { return probe_image(read_whole_file(path)); }

std::string decode_base64(const std::string& text) {
  gsize size = 0;
  guchar* raw = g_base64_decode(text.c_str(), &size);
  std::string bytes(reinterpret_cast<const char*>(raw), size);
  g_free(raw);
  return bytes;
}

}  // namespace zarvo::test
