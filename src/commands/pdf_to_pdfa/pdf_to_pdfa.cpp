// convert_to_pdfa: declares a PDF as PDF/A of a chosen part and conformance
// by linking an XMP metadata stream from the document catalog. Fonts, colour
// spaces and output intents stay as they are; no conformance check is made.
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "commands/pdf_to_pdfa/pdfa_level.h"
#include "commands/units.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/pdf_io.h"

namespace zarvo {
namespace {

constexpr const char* kEncrypted =
    "File PDF đang được bảo vệ bằng mật khẩu (mã hoá). Hãy mở khoá file trước khi chuyển sang PDF/A.";

struct PdfaResult {
  std::string output_path;
  std::string conformance_level;
  std::uint32_t total_pages = 0;
  std::string message;

  Json to_json() const {
    Json out = Json::object();
    out["output_path"] = output_path;
    out["conformance_level"] = conformance_level;
    out["total_pages"] = total_pages;
    out["message"] = message;
    return out;
  }
};

// QPDF refuses a file it cannot decrypt with the empty password this way.
bool is_password_refusal(const std::string& error) {
  constexpr std::string_view kText = "invalid password";
  return error.size() >= kText.size() && error.compare(error.size() - kText.size(), kText.size(), kText) == 0;
}

// 0 when the page tree cannot be walked.
std::uint32_t page_count(QPDF& pdf) {
  try {
    return static_cast<std::uint32_t>(QPDFPageDocumentHelper(pdf).getAllPages().size());
  } catch (const std::exception&) {
    return 0;
  }
}

QPDFObjectHandle metadata_stream(QPDF& pdf, const std::string& xmp) {
  auto stream = pdf.newStream(xmp);
  auto dict = stream.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
  return stream;
}

Reply convert_to_pdfa(const Args& args) {
  auto file_path = args.path("filePath");
  auto output_path = args.path("outputPath");
  auto level = args.read("level", read_pdfa_level);

  if (auto usable = check_input_file(file_path); !usable) return Reply::failure(usable.error());
  auto loaded = load_pdf(file_path);
  if (!loaded) {
    if (is_password_refusal(loaded.error())) return Reply::failure(kEncrypted);
    return Reply::failure(format_message("Không thể mở file: {}", {loaded.error()}));
  }
  QPDF& pdf = loaded->get();
  // PDF/A forbids encryption, and writing the file out decrypted would drop
  // its owner's restrictions.
  if (pdf.isEncrypted()) return Reply::failure(kEncrypted);

  // The catalog is what the trailer's Root names (whatever other objects
  // call themselves catalogs); a file without one has nothing to carry the
  // metadata. A Root without /Type is taken as the catalog it stands for.
  auto catalog = pdf.getTrailer().getKey("/Root");
  auto type = catalog.isDictionary() ? catalog.getKey("/Type") : QPDFObjectHandle::newNull();
  if (!catalog.isDictionary() || !(type.isNull() || type.isNameAndEquals("/Catalog")))
    return Reply::failure(format_message("Không thể mở file: {}", {"không tìm thấy Catalog (Root) của tài liệu"}));

  const std::uint32_t total_pages = page_count(pdf);
  const std::string label = pdfa_label(level);
  catalog.replaceKey("/Metadata", metadata_stream(pdf, build_pdfa_xmp(level)));

  // The writer keeps only objects reachable from the trailer (an older
  // metadata stream nobody else uses goes away), renumbers them, compresses
  // unfiltered streams and leaves metadata streams uncompressed, as PDF/A
  // requires. Object streams are left out: PDF/A-1 does not allow them.
  auto saved = save_pdf(pdf, output_path, [](QPDFWriter& writer) {
    writer.setCompressStreams(true);
    writer.setObjectStreamMode(qpdf_o_disable);
  });
  if (!saved) return Reply::failure(format_message("Không thể lưu file: {}", {saved.error()}));

  PdfaResult result{output_path, label, total_pages,
                    format_message("Đã chuyển đổi thành {} thành công! ({} trang)",
                                   {label, std::to_string(total_pages)})};
  return Reply::success(result.to_json());
}

constexpr CommandSpec kCommands[] = {{"convert_to_pdfa", false, convert_to_pdfa}};

}  // namespace

std::span<const CommandSpec> pdf_to_pdfa_commands() { return kCommands; }

}  // namespace zarvo
