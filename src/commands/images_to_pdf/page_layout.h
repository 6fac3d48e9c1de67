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

// The page's content stream: draws the resource /Img into the placement.
std::string image_page_content(const ImagePlacement& placement);

}  // namespace zarvo
