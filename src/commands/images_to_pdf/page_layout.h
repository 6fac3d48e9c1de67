#pragma once

#include <cstdint>
#include <string>

namespace zarvo {

// Where an image goes on an A4 portrait page (595 x 842 points, origin at
// the lower left): scaled to fit with its proportions kept, then centred.
struct ImagePlacement {
  double width;
  double height;
  double x;
  double y;
};

inline constexpr double kA4Width = 595;
inline constexpr double kA4Height = 842;

ImagePlacement fit_image_on_a4(std::uint32_t width, std::uint32_t height);

// The page's content stream: draws the resource /Img into the placement,
// turned or mirrored as its EXIF orientation (1 to 8) tells viewers to show
// it. The placement is fitted to the picture as shown: for orientations 5
// to 8 its width is the stored height.
std::string image_page_content(const ImagePlacement& placement, std::uint8_t orientation = 1);

// Whether an EXIF orientation shows the picture on its side.
inline bool turned_on_side(std::uint8_t orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace zarvo
