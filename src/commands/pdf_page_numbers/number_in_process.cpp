#include "commands/pdf_page_numbers/number_in_process.h"

#include <glib.h>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "commands/pdf_page_numbers/truetype_font.h"
#include "commands/shared/page_geometry.h"
#include "lib/decimal_text.h"
#include "lib/format.h"
#include "lib/pdf_io.h"

namespace zarvo {
namespace {

using Handle = QPDFObjectHandle;

constexpr const char* kUnicodeFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::vector<std::uint32_t> code_points(const std::string& text) {
  std::vector<std::uint32_t> out;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) out.push_back(g_utf8_get_char(p));
  return out;
}

// The font the numbers are drawn in, and how a text becomes a PDF string for
// it. Helvetica serves for plain ASCII; other letters (Vietnamese ones) need
// a Unicode TrueType font embedded in the file, as Helvetica's built-in
// encoding cannot show them.
class NumberFont {
 public:
  NumberFont(const std::vector<std::string>& texts) {
    bool ascii = std::all_of(texts.begin(), texts.end(), [](const std::string& t) {
      return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    });
    if (!ascii) unicode_ = read_truetype_font(kUnicodeFontPath);
  }

  bool unicode() const { return unicode_.has_value(); }

  // The string operand that shows the text, and the glyphs it uses.
  std::string operand(const std::string& text) {
    if (!unicode_) {
      std::string escaped = replace_all(replace_all(replace_all(text, "\\", "\\\\"), "(", "\\("), ")", "\\)");
      return "(" + escaped + ")";
    }
    std::string hex = "<";
    char digits[8];
    for (std::uint32_t c : code_points(text)) {
      std::uint16_t glyph = unicode_->glyph_of(c);
      used_.emplace(glyph, c);
      g_snprintf(digits, sizeof digits, "%04X", glyph);
      hex += digits;
    }
    return hex + ">";
  }

  // The font object, made once the texts have been turned into operands.
  Handle object(QPDF& pdf) const {
    if (!unicode_) {
      return pdf.makeIndirectObject(Handle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    }
    const TrueTypeFont& font = *unicode_;
    Handle file = pdf.newStream(font.bytes);
    file.getDict().replaceKey("/Length1", Handle::newInteger(static_cast<long long>(font.bytes.size())));

    Handle descriptor = Handle::parse(
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /ItalicAngle 0 /StemV 80 >>");
    auto bbox = Handle::newArray();
    for (int v : font.bbox) bbox.appendItem(Handle::newInteger(v));
    descriptor.replaceKey("/FontBBox", bbox);
    descriptor.replaceKey("/Ascent", Handle::newInteger(font.ascent));
    descriptor.replaceKey("/Descent", Handle::newInteger(font.descent));
    descriptor.replaceKey("/CapHeight", Handle::newInteger(font.cap_height));
    descriptor.replaceKey("/FontFile2", file);

    auto widths = Handle::newArray();
    for (const auto& [glyph, c] : used_) {
      widths.appendItem(Handle::newInteger(glyph));
      auto one = Handle::newArray();
      one.appendItem(Handle::newInteger(font.width_of(glyph)));
      widths.appendItem(one);
    }
    Handle cid_font = Handle::parse(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans"
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /CIDToGIDMap /Identity >>");
    cid_font.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));
    cid_font.replaceKey("/W", widths);

    Handle type0 = Handle::parse("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H >>");
    auto descendants = Handle::newArray();
    descendants.appendItem(pdf.makeIndirectObject(cid_font));
    type0.replaceKey("/DescendantFonts", descendants);
    type0.replaceKey("/ToUnicode", pdf.newStream(to_unicode_cmap()));
    return pdf.makeIndirectObject(type0);
  }

 private:
  // Glyph ids back to characters, so text extraction reads the numbers.
  std::string to_unicode_cmap() const {
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<std::uint16_t, std::uint32_t>> entries(used_.begin(), used_.end());
    char text[32];
    for (size_t first = 0; first < entries.size(); first += 100) {
      size_t count = std::min<size_t>(100, entries.size() - first);
      cmap += std::to_string(count) + " beginbfchar\n";
      for (size_t i = first; i < first + count; ++i) {
        auto [glyph, c] = entries[i];
        gunichar2 units[2];
        glong n = 0;
        gunichar2* utf16 = g_ucs4_to_utf16(reinterpret_cast<const gunichar*>(&c), 1, nullptr, &n, nullptr);
        if (utf16) {
          for (glong k = 0; k < n && k < 2; ++k) units[k] = utf16[k];
          g_free(utf16);
        } else {
          units[0] = 0xFFFD, n = 1;
        }
        g_snprintf(text, sizeof text, "<%04X> <", glyph);
        cmap += text;
        for (glong k = 0; k < n && k < 2; ++k) {
          g_snprintf(text, sizeof text, "%04X", units[k]);
          cmap += text;
        }
        cmap += ">\n";
      }
      cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return cmap;
  }

  std::optional<TrueTypeFont> unicode_;
  std::map<std::uint16_t, std::uint32_t> used_;
};

// Left end of the number's baseline on the page as shown (w x h, upright,
// from its lower-left corner); the width is estimated at half the font size
// per letter.
std::pair<float, float> number_position(const std::string& position, float w, float h, float letters, float s) {
  float half = letters * s / 2;
  if (position == "top-left") return {40, h - 30};
  if (position == "top-right") return {(w - 40) - half, h - 30};
  if (position == "top-center") return {(w - half) / 2, h - 30};
  if (position == "bottom-left") return {40, 30};
  if (position == "bottom-right") return {(w - 40) - half, 30};
  return {(w - half) / 2, 30};
}

// A font resource name that the page does not use yet: the page's own F1
// must keep drawing the page's own text.
std::string free_font_name(Handle fonts) {
  for (int i = 1;; ++i) {
    std::string name = "/F" + std::to_string(i);
    if (!fonts.hasKey(name)) return name;
  }
}

// Gives the page resources of its own (inherited ones and ones held by
// reference are copied, so a dictionary other pages share stays as it was)
// with the number font under a free name; returns that name.
std::string add_font_resource(QPDFPageObjectHelper& page, Handle font) {
  Handle inherited = page.getAttribute("/Resources", false);
  Handle resources = inherited.isDictionary() ? inherited.shallowCopy() : Handle::newDictionary();
  Handle current_fonts = resources.getKey("/Font");
  Handle fonts = current_fonts.isDictionary() ? current_fonts.shallowCopy() : Handle::newDictionary();
  std::string name = free_font_name(fonts);
  fonts.replaceKey(name, font);
  resources.replaceKey("/Font", fonts);
  page.getObjectHandle().replaceKey("/Resources", resources);
  return name;
}

// The page's content wrapped in q ... Q, so whatever state it leaves
// behind (a transform, a colour) cannot move or hide the number drawn after.
void add_number_content(QPDF& pdf, QPDFPageObjectHelper& page, Handle save_state, const std::string& drawing) {
  Handle page_dict = page.getObjectHandle();
  Handle contents = page_dict.getKey("/Contents");
  auto items = Handle::newArray();
  items.appendItem(save_state);
  if (contents.isStream()) {
    items.appendItem(contents);
  } else if (contents.isArray()) {
    for (auto& item : contents.aitems()) items.appendItem(item);
  }
  items.appendItem(pdf.newStream("\nQ\n" + drawing + "\n"));
  page_dict.replaceKey("/Contents", items);
}

}  // namespace

Result<OutputPagesResult> add_page_numbers_in_process(const PageNumbering& request) {
  using R = Result<OutputPagesResult>;
  auto loaded = load_pdf(request.input_path);
  if (!loaded) return R::failure(format_message("Không thể mở file: {}", {loaded.error()}));
  QPDF& pdf = loaded->get();

  try {
    std::vector<QPDFPageObjectHelper> pages;
    try {
      pages = QPDFPageDocumentHelper(pdf).getAllPages();
    } catch (const std::exception&) {
      // No page tree to be found: nothing to number.
    }
    const auto total = static_cast<std::uint32_t>(pages.size());
    const std::string total_text = std::to_string(total);

    std::vector<std::string> texts;
    for (std::uint32_t i = 0; i < total; ++i) {
      std::uint32_t number = request.start - 1 + (i + 1);  // wraps past 4294967295 to 0
      texts.push_back(replace_all(replace_all(request.format, "{n}", std::to_string(number)), "{total}", total_text));
    }

    NumberFont font(texts);
    std::vector<std::string> placements, drawings;
    const std::string size_text = decimal_text(request.font_size);
    for (std::uint32_t i = 0; i < total; ++i) {
      ShownPage shown = shown_page(pages[i].getObjectHandle());
      float letters = static_cast<float>(font.unicode() ? code_points(texts[i]).size() : texts[i].size());
      auto [x, y] = number_position(request.position, static_cast<float>(shown.width),
                                    static_cast<float>(shown.height), letters, request.font_size);
      std::string matrix;
      for (double v : shown.matrix) matrix += decimal_text(static_cast<float>(v)) + " ";
      // The page's own coordinates turned upright: the number reads as the
      // page is shown, whatever its rotation and box.
      placements.push_back(matrix + "cm BT ");
      drawings.push_back(" " + size_text + " Tf " + decimal_text(x) + " " + decimal_text(y) + " Td " +
                         font.operand(texts[i]) + " Tj ET");
    }

    if (total > 0) {
      Handle font_object = font.object(pdf);
      Handle save_state = pdf.newStream(std::string("q\n"));
      for (std::uint32_t i = 0; i < total; ++i) {
        std::string name = add_font_resource(pages[i], font_object);
        add_number_content(pdf, pages[i], save_state, placements[i] + name + drawings[i]);
      }
    }

    if (auto saved = save_pdf(pdf, request.output_path); !saved)
      return R::failure(format_message("Không thể lưu file: {}", {saved.error()}));
    return OutputPagesResult{request.output_path, total,
                             format_message("Đã đánh số {} trang thành công!", {total_text})};
  } catch (const std::exception& e) {
    // Objects are read as they are used: a damaged one shows up here.
    return R::failure(format_message("Không thể mở file: {}", {error_text(e)}));
  }
}

}  // namespace zarvo
