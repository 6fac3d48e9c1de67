// images_to_pdf: one A4 portrait page per image, each image scaled to fit and
// centred, built in memory with QPDF and written once at the end.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "commands/images_to_pdf/image_intake.h"
#include "commands/images_to_pdf/page_layout.h"
#include "commands/units.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/pdf_io.h"

namespace zarvo {
namespace {

// What a finished run reports. build_images_pdf fills it only after the save has succeeded, and
// images_to_pdf sends it on through to_json.
struct ImagesToPdfResult {
  std::string output_path;
  std::uint32_t page_count = 0;
  std::string message;

  Json to_json() const {
    Json out = Json::object();
    out["output_path"] = output_path;
    out["page_count"] = page_count;
    out["message"] = message;
    return out;
  }
};

// Adds the leading slash that QPDF expects in a name, so callers pass "Image" and not "/Image".
QPDFObjectHandle name(const std::string& n) { return QPDFObjectHandle::newName("/" + n); }

// Builds both the picture and its soft mask. The data must already be encoded as the filter says
// and hold 8-bit samples, because nothing is converted here and the bit depth is fixed.
QPDFObjectHandle image_stream(QPDF& pdf, std::uint32_t width, std::uint32_t height, const std::string& color_space,
                                    const std::string& filter, const std::string& data) {
  auto stream = pdf.newStream(data);
  auto dict = stream.getDict();
  dict.replaceKey("/Type", name("XObject"));
  dict.replaceKey("/Subtype", name("Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
  dict.replaceKey("/ColorSpace", name(color_space));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  dict.replaceKey("/Filter", name(filter));
  return stream;
}

QPDFObjectHandle add_image(QPDF& pdf, const PreparedImage& image) {
  auto stream = image_stream(pdf, image.width, image.height, image.color_space, image.filter, image.data);
  // The handle refers to the stream's own dictionary, not a copy, so the keys set below end up in
  // the returned stream.
  auto dict = stream.getDict();
  if (image.inverted_cmyk) dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
  // The mask has one sample per pixel, so it shares the picture's width and height. It is a
  // separate grey stream that the picture refers to.
  if (image.soft_mask)
    dict.replaceKey("/SMask",
                    image_stream(pdf, image.width, image.height, "DeviceGray", "FlateDecode", *image.soft_mask));
  return stream;
}

// The resource key /Img must match the name that image_page_content draws with "/Img Do"; renaming
// one alone leaves the page blank.
QPDFObjectHandle make_page(QPDF& pdf, QPDFObjectHandle image, const std::string& content) {
  auto xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Img", image);
  auto resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);
  auto page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", name("Page"));
  // The same size as kA4Width and kA4Height, which the placement is computed from; change them
  // together or images no longer sit centred.
  page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 595 842]"));
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", pdf.newStream(content));
  return pdf.makeIndirectObject(page);
}

Result<ImagesToPdfResult> build_images_pdf(const std::vector<std::string>& paths, const std::string& output_path) {
  using R = Result<ImagesToPdfResult>;
  if (paths.empty()) return R::failure("Chưa chọn ảnh nào.");
  // Every path must exist before the first image is opened.
  for (const auto& path : paths)
    if (auto usable = check_input_file(path); !usable) return R::failure(usable.error());

  auto pdf = new_empty_pdf();
  // The stream data of all images stays in memory until the save, so a long list can exhaust it;
  // the run then ends as an ordinary failure.
  try {
    QPDFPageDocumentHelper pages(*pdf);
    for (const auto& path : paths) {
      auto image = prepare_image(path);
      // One unreadable image ends the whole run before anything is saved, so no PDF with missing
      // pages is produced.
      if (!image) return R::failure(image.error());
      auto stream = add_image(*pdf, *image);
      // Fitted as viewers show the photo: on its side when its EXIF says so.
      auto placement = turned_on_side(image->orientation) ? fit_image_on_a4(image->height, image->width)
                                                          : fit_image_on_a4(image->width, image->height);
      // A 4000 x 3000 photo with orientation 6 is fitted as 3000 x 4000: the scale is 595/3000,
      // giving about 595 x 793.33 at x 0, y 24.33. The matrix becomes about 0 -793.33 595 0 0
      // 817.67.
      auto content = image_page_content(placement, image->orientation);
      // False appends the page at the end, which keeps the pages in the order of the paths.
      pages.addPage(QPDFPageObjectHelper(make_page(*pdf, stream, content)), false);
    }
  } catch (const std::bad_alloc&) {
    return R::failure("Không đủ bộ nhớ để tạo file PDF.");
  }

  // Streams are written as built: images are already compressed and the
  // page contents are a few bytes.
  auto saved = save_pdf(*pdf, output_path, [](QPDFWriter& writer) {
    writer.setMinimumPDFVersion("1.5");
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
  });
  if (!saved) return R::failure(format_message("Không thể lưu file PDF: {}", {saved.error()}));

  // Each path gave exactly one page by now, and a path listed twice gave two.
  const auto count = static_cast<std::uint32_t>(paths.size());
  return ImagesToPdfResult{output_path, count,
                           format_message("Đã chuyển {} ảnh thành PDF thành công!", {std::to_string(count)})};
}

Reply images_to_pdf(const Args& args) {
  auto paths = args.path_list("imagePaths");
  auto output_path = args.path("outputPath");
  auto result = build_images_pdf(paths, output_path);
  if (!result) return Reply::failure(result.error());
  return Reply::success(result->to_json());
}

constexpr CommandSpec kCommands[] = {{"images_to_pdf", false, images_to_pdf}};

}  // namespace

std::span<const CommandSpec> images_to_pdf_commands() { return kCommands; }

}  // namespace zarvo
