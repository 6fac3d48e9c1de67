// Just enough of a TrueType font file to embed it in a PDF and draw text with
// it: glyph of each character, advance widths and the descriptor's metrics.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zarvo {

struct TrueTypeFont {
  std::string bytes;                            // the whole file, embedded as is
  std::map<std::uint32_t, std::uint16_t> glyphs;  // character -> glyph id
  std::map<std::uint16_t, int> widths;          // glyph id -> advance in 1/1000 em
  std::array<int, 4> bbox{};                    // 1/1000 em
  int ascent = 0, descent = 0, cap_height = 0;  // 1/1000 em

  // The glyph of a character; 0 (the missing glyph) when the font has none.
  std::uint16_t glyph_of(std::uint32_t c) const {
    auto it = glyphs.find(c);
    return it == glyphs.end() ? 0 : it->second;
  }
  int width_of(std::uint16_t glyph) const {
    auto it = widths.find(glyph);
    return it == widths.end() ? 0 : it->second;
  }
};

// Reads a TrueType font file; nothing when it is missing or not one this
// reader understands (a Unicode cmap of format 4 or 12 is needed).
std::optional<TrueTypeFont> read_truetype_font(const std::string& path);

}  // namespace zarvo
