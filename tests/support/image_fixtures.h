#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarvo::test {

// A PNG to write with libpng. `samples` holds every sample of every pixel,
// row by row, in the file's own depth (0..2^depth-1); for a palette image
// they are the indexes.
struct PngPicture {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int color_type = 0;  // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<std::uint16_t> samples = {};
  // tRNS: the transparent grey level (one value) or RGB colour (three).
  std::vector<std::uint16_t> transparent_color = {};
  std::vector<std::array<std::uint8_t, 3>> palette = {};
};
void write_png(const std::string& path, const PngPicture& png_picture);

// The bytes of a PNG whose header declares the given size but whose image
// data is only a few bytes: a small file claiming a huge picture.
std::string png_declaring_size(std::uint32_t width, std::uint32_t height);

// A JPEG made by PIL (/usr/bin/python3 with python3-pil): `mode` is "RGB",
// "L" or "CMYK"; `color` holds one value per channel; the left half is
// `color`, the right half `right_color` when given.
struct JpegPicture {
  std::string mode = "RGB";
  std::uint32_t width = 16;
  std::uint32_t height = 16;
  std::vector<int> color = {255, 0, 0};
  std::optional<std::vector<int>> right_color = {};
  bool progressive = false;
  // Instead of the colours: a photo-like picture, colours changing smoothly
  // across it (always the same one).
  bool photo = false;
};
void write_jpeg(const std::string& path, const JpegPicture& jpeg_picture);

// An RGB colour as a renderer produced it.
struct Rgb {
  int r, g, b;
};
// Renders page `page` (1-based) with pdftoppm and returns the colour at the
// given fractions of the page's width and height, measured from the top left.
Rgb rendered_color(const std::string& pdf_path, int page, double fx, double fy);
// True when each channel is within `tolerance` of the expected colour.
bool color_near(const Rgb& got, const Rgb& want, int tolerance = 12);

}  // namespace zarvo::test
