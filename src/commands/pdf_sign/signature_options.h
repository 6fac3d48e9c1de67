// The SignatureOptions argument of sign_pdf and how its values reach the
// signature script.
#pragma once

#include <cstdint>
#include <string>

#include "lib/json.h"

namespace zarvo {

struct SignatureOptions {
  std::string signer_name;
  std::uint8_t font_style = 0;
  std::string color;
  float font_size = 0;
  std::uint32_t page = 0;
  double x_percent = 0;  // fraction of the page width from the left edge
  double y_percent = 0;  // fraction of the page height from the top edge
};

// Reads the record from a JSON object (every field required, other keys
// ignored) or an array of its seven values in field order; throws ValueError
// with the JSON reader's text.
SignatureOptions read_signature_options(const Json& value);

// The standard font of a font style, and the fill colour of a colour name
// (exact lower-case names; anything else is black).
const char* signature_font_name(std::uint8_t font_style);
struct Rgb {
  double red, green, blue;
};
Rgb signature_color_rgb(const std::string& color);

}  // namespace zarvo
