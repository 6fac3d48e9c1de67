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

std::string image_page_content(const ImagePlacement& p) {
  return "q " + pdf_number(p.width) + " 0 0 " + pdf_number(p.height) + " " + pdf_number(p.x) + " " +
         pdf_number(p.y) + " cm /Img Do Q";
}

}  // namespace zarvo
