#include "commands/images_to_pdf/page_layout.h"

#include <algorithm>
#include <charconv>

namespace zarvo {
namespace {

// The shortest decimal text that reads back as the same double, always in
// positional notation (PDF has no exponent form): 446.25, 595, -0.00005.
std::string pdf_number(double value) {
  char buffer[400];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
  return std::string(buffer, end);
}

}  // namespace

ImagePlacement fit_image_on_a4(std::uint32_t width, std::uint32_t height) {
  const double w = width, h = height;
  // No upper bound: a small image is enlarged until it meets two edges.
  const double scale = std::min(kA4Width / w, kA4Height / h);
  const double draw_width = w * scale;
  const double draw_height = scale * h;
  return {draw_width, draw_height, (kA4Width - draw_width) * 0.5, (kA4Height - draw_height) * 0.5};
}

std::string image_page_content(const ImagePlacement& p, std::uint8_t orientation) {
  // Each orientation as a map of the image's unit square onto itself (a b c
  // d e f, as for `cm`), from the picture as stored to the picture as shown.
  static constexpr double kTurns[8][6] = {
      {1, 0, 0, 1, 0, 0},    // 1: as stored
      {-1, 0, 0, 1, 1, 0},   // 2: mirrored left to right
      {-1, 0, 0, -1, 1, 1},  // 3: turned half round
      {1, 0, 0, -1, 0, 1},   // 4: mirrored top to bottom
      {0, -1, -1, 0, 1, 1},  // 5: mirrored along the diagonal from top left
      {0, -1, 1, 0, 0, 1},   // 6: turned a quarter clockwise
      {0, 1, 1, 0, 0, 0},    // 7: mirrored along the other diagonal
      {0, 1, -1, 0, 1, 0},   // 8: turned a quarter anticlockwise
  };
  const auto& t = kTurns[orientation >= 1 && orientation <= 8 ? orientation - 1 : 0];
  const double m[6] = {t[0] * p.width, t[1] * p.height, t[2] * p.width,
                       t[3] * p.height, t[4] * p.width + p.x, t[5] * p.height + p.y};
  std::string content = "q";
  for (double v : m) content += " " + pdf_number(v == 0 ? 0 : v);  // no "-0"
  return content + " cm /Img Do Q";
}

}  // namespace zarvo
