// The copy of a PDF that the screens' inline preview shows. The web view's
// viewer decodes every photo at its full size (a 12-megapixel photo costs
// about 200 MB in the web process, and it draws the next page ahead), while
// the preview box shows a page a few hundred pixels high: the copy carries
// the large JPEG photos scaled down, everything else as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zarvo {

// A photo larger than this is scaled down. 4 megapixels is about 2300 x 1730:
// more than the preview box shows even at two device pixels per CSS pixel
// (about 1600 pixels across the screen's column), and the viewer's zoom still
// has detail, while a 12-megapixel camera photo comes down to a quarter of
// its pixels and of its decoding memory.
inline constexpr std::uint64_t kPreviewPixelCap = 4'000'000;

// Photos larger than this are left as they are: an eighth of each side, the
// most libjpeg reduces by, would still be over the cap, and decoding them
// would take seconds.
inline constexpr std::uint64_t kMaxScaledSourcePixels = 64 * kPreviewPixelCap;

// A copy of the PDF in `bytes` whose JPEG photos over the cap are scaled
// down, made in memory. Nothing when the file itself is to be shown: no photo
// needed scaling, or the file is damaged, encrypted or could not be copied.
std::optional<std::string> preview_copy(const std::string& bytes);

}  // namespace zarvo
