#pragma once

#include <string>
#include <string_view>

namespace zarvo::test {

// What an image file really holds, read from its bytes (not its name).
struct ImageProbe {
  std::string kind;  // "png", "jpeg" or "" when neither
  int width = 0;
  int height = 0;
};

ImageProbe probe_image(std::string_view bytes);
ImageProbe probe_image_file(const std::string& path);

// Standard Base64 (with padding) back to bytes.
std::string decode_base64(const std::string& text);

}  // namespace zarvo::test
