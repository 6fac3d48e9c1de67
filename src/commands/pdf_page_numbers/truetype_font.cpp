/*
 * Turns the bytes of a TrueType file into character-to-glyph and glyph-to-width maps plus metrics
 * in thousandths of an em. The table directory gives the offset of each table, and the values are
 * then read through a bounds-checked Reader. A read past the end throws, and read_truetype_font
 * turns that into an empty result. Advance widths are read before the character map, and the
 * glyphs beyond the stored widths are filled in last, since that step needs both.
 */
#include "commands/pdf_page_numbers/truetype_font.h"

#include <stdexcept>
#include <string_view>

#include "lib/fs_util.h"

namespace zarvo {
namespace {

// Big-endian reads that refuse to run past the end of the data.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  // Subtracting after the first test avoids the wrap-around that offset + length could suffer with
  // a huge offset from the file.
  bool has(size_t offset, size_t length) const { return offset <= data_.size() && length <= data_.size() - offset; }
  // At most four bytes fit the result; the bytes 01 02 give 258.
  std::uint32_t u(size_t offset, int bytes) const {
    if (!has(offset, static_cast<size_t>(bytes))) throw std::out_of_range("truncated font");
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(data_[offset + static_cast<size_t>(i)]);
    return v;
  }
  std::uint16_t u16(size_t offset) const { return static_cast<std::uint16_t>(u(offset, 2)); }
  std::int16_t i16(size_t offset) const { return static_cast<std::int16_t>(u16(offset)); }
  std::uint32_t u32(size_t offset) const { return u(offset, 4); }
  std::string_view tag(size_t offset) const {
    if (!has(offset, 4)) throw std::out_of_range("truncated font");
    return data_.substr(offset, 4);
  }

 private:
  std::string_view data_;
};

// Entries of 16 bytes follow a 12-byte header. The result is an offset from the start of the file
// and is not checked here; later reads through it are.
std::optional<size_t> table(const Reader& r, std::string_view tag) {
  std::uint16_t count = r.u16(4);
  for (size_t i = 0; i < count; ++i) {
    size_t entry = 12 + 16 * i;
    if (r.tag(entry) == tag) return r.u32(entry + 8);
  }
  return std::nullopt;
}

void read_format4(const Reader& r, size_t sub, TrueTypeFont& font) {
  size_t segments = r.u16(sub + 6) / 2;
  // Four parallel arrays, with two bytes of padding after the first. With 2 segments they start at
  // sub + 14, 20, 24 and 28.
  size_t ends = sub + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
         offsets = deltas + 2 * segments;
  for (size_t s = 0; s < segments; ++s) {
    std::uint32_t end = r.u16(ends + 2 * s), start = r.u16(starts + 2 * s);
    std::uint16_t delta = r.u16(deltas + 2 * s), range_offset = r.u16(offsets + 2 * s);
    // The format closes its list with a segment ending at 0xFFFF, which maps no real character.
    if (start > end || end == 0xFFFF) continue;
    for (std::uint32_t c = start; c <= end; ++c) {
      std::uint16_t glyph;
      if (range_offset == 0) {
        // The sum wraps at 65536, which is how negative deltas work: character 65 with delta
        // 0xFFE3 (-29) gives glyph 36.
        glyph = static_cast<std::uint16_t>(c + delta);
      } else {
        // range_offset counts bytes from its own place in the offsets array, so the address starts
        // there. A glyph of 0 means missing and must not have the delta added.
        size_t at = offsets + 2 * s + range_offset + 2 * (c - start);
        glyph = r.u16(at);
        if (glyph) glyph = static_cast<std::uint16_t>(glyph + delta);
      }
      if (glyph) font.glyphs[c] = glyph;
    }
  }
}

// Each 12-byte group maps a run of characters to consecutive glyphs: characters 100 to 102
// starting at glyph 500 get 500, 501 and 502. Groups that are reversed or beyond Unicode's last
// character are skipped.
void read_format12(const Reader& r, size_t sub, TrueTypeFont& font) {
  std::uint32_t groups = r.u32(sub + 12);
  for (std::uint32_t g = 0; g < groups; ++g) {
    size_t at = sub + 16 + 12 * static_cast<size_t>(g);
    std::uint32_t start = r.u32(at), end = r.u32(at + 4), glyph = r.u32(at + 8);
    if (start > end || end > 0x10FFFF || glyph + (end - start) > 0xFFFF) continue;
    for (std::uint32_t c = start; c <= end; ++c) font.glyphs[c] = static_cast<std::uint16_t>(glyph + (c - start));
  }
}

}  // namespace

std::optional<TrueTypeFont> read_truetype_font(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  TrueTypeFont font;
  font.bytes = std::move(*bytes);
  // The reader only views font.bytes, so that string must stay unchanged while r is in use.
  Reader r(font.bytes);
  try {
    auto head = table(r, "head"), hhea = table(r, "hhea"), hmtx = table(r, "hmtx"), cmap = table(r, "cmap");
    if (!head || !hhea || !hmtx || !cmap) return std::nullopt;
    double units = r.u16(*head + 18);
    if (units <= 0) return std::nullopt;
    // With 2048 units per em, 1024 becomes 500; fractions are cut toward zero.
    auto scaled = [&](double v) { return static_cast<int>(v * 1000.0 / units); };
    font.bbox = {scaled(r.i16(*head + 36)), scaled(r.i16(*head + 38)), scaled(r.i16(*head + 40)),
                 scaled(r.i16(*head + 42))};
    font.ascent = scaled(r.i16(*hhea + 4));
    font.descent = scaled(r.i16(*hhea + 6));
    font.cap_height = font.ascent;
    // The capital height exists only from version 2 of this optional table; otherwise the ascent
    // stands in.
    if (auto os2 = table(r, "OS/2"); os2 && r.u16(*os2) >= 2) font.cap_height = scaled(r.i16(*os2 + 88));

    // Advances: the last one repeats for the glyphs after numberOfHMetrics.
    std::uint16_t metrics = r.u16(*hhea + 34);
    // Each entry takes four bytes, the advance and then a side bearing that is not needed here.
    for (std::uint16_t g = 0; g < metrics; ++g) font.widths[g] = scaled(r.u16(*hmtx + 4 * static_cast<size_t>(g)));

    // The Unicode subtable: full repertoire (format 12) before BMP (format 4).
    std::optional<size_t> bmp, full;
    std::uint16_t subtables = r.u16(*cmap + 2);
    for (size_t i = 0; i < subtables; ++i) {
      size_t entry = *cmap + 4 + 8 * i;
      std::uint16_t platform = r.u16(entry), encoding = r.u16(entry + 2);
      // Subtable offsets count from the start of cmap, not of the file.
      size_t sub = *cmap + r.u32(entry + 4);
      bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
      if (!unicode) continue;
      std::uint16_t format = r.u16(sub);
      if (format == 12) full = sub;
      if (format == 4) bmp = sub;
    }
    if (full) read_format12(r, *full, font);
    else if (bmp) read_format4(r, *bmp, font);
    else return std::nullopt;
    if (metrics > 0) {
      int last = font.widths[static_cast<std::uint16_t>(metrics - 1)];
      // Only glyphs that some character maps to are filled in: with 3 metrics, a mapped glyph 7
      // takes the width of glyph 2.
      for (auto& [c, g] : font.glyphs)
        if (g >= metrics) font.widths[g] = last;
    }
  } catch (const std::exception&) {
    // A partly filled font is dropped rather than returned.
    return std::nullopt;
  }
  return font;
}

}  // namespace zarvo
