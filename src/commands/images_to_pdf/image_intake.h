#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace zarvo {

// One image file turned into the pieces of a PDF image XObject.
struct PreparedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string color_space;  // "DeviceRGB", "DeviceGray" or "DeviceCMYK"
  std::string filter;       // "DCTDecode" or "FlateDecode"
  std::string data;         // the stream content, 8 bits per sample
  // Adobe-style CMYK JPEGs store their samples inverted; the image then
  // needs the Decode array [1 0 1 0 1 0 1 0] to show the right colours.
  bool inverted_cmyk = false;
  // The image's alpha as one zlib-compressed 8-bit grey sample per pixel,
  // for a soft mask. Absent when the image has no transparency.
  std::optional<std::string> soft_mask;
  // How viewers turn the picture for display: a JPEG's EXIF orientation,
  // 1 to 8 (1: as stored).
  std::uint8_t orientation = 1;
};

// What the frame header of a JPEG says.
struct JpegFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t precision = 0;  // bits per sample
  std::uint8_t components = 0;
  bool adobe_marker = false;  // an APP14 "Adobe" segment precedes the scan
  // The EXIF orientation (1 to 8) of the first APP1 "Exif" segment before
  // the scan; 1 when the file gives none or an invalid one.
  std::uint8_t orientation = 1;
};

// The most decoded bytes one PNG may take (8-bit samples, alpha included).
// A tiny file can declare a picture of gigabytes; past this it is refused
// before anything is allocated for it.
inline constexpr std::uint64_t kMaxDecodedImageBytes = std::uint64_t{512} << 20;

// Reads the file at `path` and takes it in by its extension (jpg, jpeg, png).
Result<PreparedImage> prepare_image(const std::string& path);

// A JPEG goes into the PDF as it is, for the viewer's DCT decoder.
Result<PreparedImage> embed_jpeg_image(std::string bytes);

// A PNG is decoded to 8-bit samples; its alpha (or transparent colour)
// becomes a soft mask.
Result<PreparedImage> embed_png_image(std::string_view bytes);

// Reads the header of a JPEG up to its first scan: a baseline, extended or
// progressive frame with Huffman coding, and the EXIF orientation.
Result<JpegFrame> jpeg_frame(std::string_view bytes);

// The orientation (1 to 8) the first IFD of an APP1 "Exif" segment's
// content gives as a SHORT; 1 when it gives none or an invalid one.
std::uint8_t exif_orientation(std::string_view segment);

// Decodes the whole JPEG, as a viewer would: a file cut short or damaged
// fails with the decoder's reason. Decoded at an eighth of its size, which
// still reads every coded block, so a large photo costs little.
Status jpeg_decodes_whole(std::string_view bytes);

// One zlib (RFC 1950) stream of the bytes at level 6.
Result<std::string> zlib_compress(std::string_view bytes);

}  // namespace zarvo
