// crop_pdf: sets a crop box on one page or on all pages, in-process.
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <charconv>
#include <optional>

#include "commands/shared/page_geometry.h"
#include "commands/units.h"
#include "lib/decimal_text.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/number_limits.h"
#include "lib/pdf_io.h"
#include "lib/records.h"

namespace zarvo {
namespace {

// The rectangle the user marked on the page image, as fractions of the
// image measured from its top-left corner.
struct CropRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// Reads {x, y, width, height} or [x, y, width, height], with the texts of
// the JSON reader: fields are read in the order given, missing ones are
// named in declaration order.
CropRect read_crop_rect(const Json& value) {
  constexpr const char* kFields[] = {"x", "y", "width", "height"};
  CropRect rect;
  double* slots[] = {&rect.x, &rect.y, &rect.width, &rect.height};
  if (value.is_object()) {
    bool seen[4] = {};
    for (const auto& [key, field] : value.items())
      for (int i = 0; i < 4; ++i)
        if (key == kFields[i]) {
          *slots[i] = read_value::f64(field);
          seen[i] = true;
        }
    for (int i = 0; i < 4; ++i)
      if (!seen[i]) throw ValueError(std::string("missing field `") + kFields[i] + "`");
    return rect;
  }
  if (value.is_array()) {
    const size_t count = value.size();
    for (size_t i = 0; i < std::min<size_t>(count, 4); ++i) *slots[i] = read_value::f64(value[i]);
    if (count < 4)
      throw ValueError("invalid length " + std::to_string(count) + ", expected struct CropRect with 4 elements");
    if (count > 4) throw ValueError("invalid length " + std::to_string(count) + ", expected fewer elements in array");
    return rect;
  }
  read_value::invalid_type(value, "struct CropRect");
}

// "all", or one page number: an optional "+" and decimal digits that fit 32
// bits, nothing else.
std::optional<std::uint32_t> read_page_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// The marked rectangle in the page's own coordinates. The fractions are of
// the page as shown: the visible box, turned by the page's rotation. A
// rectangle reaching outside or with a negative size is mapped as given.
Box crop_box_for(const CropRect& r, const Box& box, int turns) {
  const double W = box.width(), H = box.height();
  Box out{};
  switch (turns) {
    case 0:  // image left edge = box left edge, image top = box top
      out.llx = r.x * W + box.llx;
      out.lly = (1 - r.y - r.height) * H + box.lly;
      out.urx = r.width * W + out.llx;
      out.ury = r.height * H + out.lly;
      break;
    case 1:  // shown turned right: the image's top-left is the box's bottom-left
      out.llx = r.y * W + box.llx;
      out.lly = r.x * H + box.lly;
      out.urx = r.height * W + out.llx;
      out.ury = r.width * H + out.lly;
      break;
    case 2:  // upside down: the image's top-left is the box's bottom-right
      out.llx = (1 - r.x - r.width) * W + box.llx;
      out.lly = r.y * H + box.lly;
      out.urx = r.width * W + out.llx;
      out.ury = r.height * H + out.lly;
      break;
    default:  // turned left: the image's top-left is the box's top-right
      out.llx = (1 - r.y - r.height) * W + box.llx;
      out.lly = (1 - r.x - r.width) * H + box.lly;
      out.urx = r.height * W + out.llx;
      out.ury = r.width * H + out.lly;
      break;
  }
  return out;
}

// A box coordinate stored as a 32-bit real, written in its shortest plain
// decimal form (PDF has no exponent notation).
QPDFObjectHandle pdf_real(double value) {
  char text[64];
  auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<float>(value), std::chars_format::fixed);
  if (error != std::errc()) return QPDFObjectHandle::newInteger(0);
  return QPDFObjectHandle::newReal(std::string(text, end));
}

Reply crop_pdf(const Args& args) {
  const std::string file_path = args.path("filePath");
  const std::string output_path = args.path("outputPath");
  const CropRect rect = args.read("crop", read_crop_rect);
  const std::string apply_to = args.text("applyTo");

  if (auto usable = check_input_file(file_path); !usable) return Reply::failure(usable.error());
  for (double fraction : {rect.x, rect.y, rect.width, rect.height})
    if (!within_limit(fraction, kFarthestPageFraction))
      return Reply::failure(format_message("Vùng crop không hợp lệ: x, y, width và height phải từ -{} đến {}.",
                                           {decimal_text(kFarthestPageFraction), decimal_text(kFarthestPageFraction)}));
  auto pdf = load_pdf(file_path);
  if (!pdf) return Reply::failure(format_message("Không thể mở file: {}", {pdf.error()}));

  std::vector<QPDFPageObjectHelper> pages;
  try {
    pages = QPDFPageDocumentHelper(pdf->get()).getAllPages();
  } catch (const std::exception&) {
    // A document without a readable page tree has no page to crop.
  }
  const auto total = static_cast<std::uint32_t>(pages.size());

  const bool all = apply_to == "all";
  std::vector<QPDFPageObjectHelper> selected;
  if (all) {
    selected = pages;
  } else {
    auto number = read_page_number(apply_to);
    if (!number) return Reply::failure("Số trang không hợp lệ");
    if (*number >= 1 && *number <= total) selected.push_back(pages[*number - 1]);
  }
  if (selected.empty()) return Reply::failure("Không tìm thấy trang cần crop.");

  for (auto& page : selected) {
    try {
      auto dict = page.getObjectHandle();
      if (!dict.isDictionary()) continue;
      Box crop = crop_box_for(rect, visible_box(dict), quarter_turns(dict));
      dict.replaceKey("/CropBox", QPDFObjectHandle::newArray({pdf_real(crop.llx), pdf_real(crop.lly),
                                                              pdf_real(crop.urx), pdf_real(crop.ury)}));
    } catch (const std::exception&) {
      // A page whose dictionary cannot be read stays as it is.
    }
  }

  // Only the boxes change: stream data is written exactly as it was read.
  auto saved = save_pdf(pdf->get(), output_path, [](QPDFWriter& writer) {
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
  });
  if (!saved) return Reply::failure(format_message("Không thể lưu file: {}", {saved.error()}));

  const std::string count = all ? std::to_string(total) : "1/" + std::to_string(total);
  return Reply::success(
      OutputPagesResult{output_path, total, format_message("Đã crop {} trang thành công!", {count})}.to_json());
}

constexpr CommandSpec kCommands[] = {{"crop_pdf", false, crop_pdf}};

}  // namespace

std::span<const CommandSpec> pdf_crop_commands() { return kCommands; }

}  // namespace zarvo
