// repair_pdf: reads what can be read of a damaged PDF and writes it anew.
#include "commands/shared/pdf_rewrite.h"
#include "commands/pdf_repair/damaged_pdf.h"
#include "commands/units.h"
#include "lib/format.h"

namespace zarvo {
namespace {

// Works on one loaded document from start to end: the page tree is rebuilt in memory, the streams
// are tidied, and only then is a file written.
Reply repair_pdf(const Args& args) {
  const std::string file_path = args.path("filePath");
  const std::string output_path = args.path("outputPath");

  // Taken before any writing, so it is the size of the input even if the output path names the
  // same file.
  auto original_size = input_file_size(file_path);
  if (!original_size) return Reply::failure(original_size.error());
  auto pdf = load_damaged_pdf(file_path);
  if (!pdf)
    return Reply::failure(format_message("Không thể đọc file PDF — file có thể bị hỏng nặng: {}", {pdf.error()}));

  // The rebuilt tree holds exactly the pages that will be written.
  const std::uint32_t pages = rebuild_page_tree(pdf->get());
  // Zero also covers an exception during the rebuild. Stopping here means no output is written for
  // a document without pages.
  if (pages == 0) return Reply::failure("Không thể khôi phục trang nào từ file PDF này.");

  // Tidy first, compress last.
  drop_empty_content_streams(pdf->get());
  compress_unfiltered_streams(pdf->get());
  if (auto saved = write_rewritten_pdf(pdf->get(), output_path); !saved)
    return Reply::failure(format_message("Không thể lưu file đã sửa: {}", {saved.error()}));

  // This can only be measured once the save has succeeded.
  auto new_size = output_file_size(output_path);
  if (!new_size) return Reply::failure(new_size.error());

  Json result = Json::object();
  result["output_path"] = output_path;
  result["original_size"] = *original_size;
  result["repaired_size"] = *new_size;
  result["pages_recovered"] = pages;
  result["message"] =
      format_message("Đã sửa chữa PDF thành công! Khôi phục {} trang ({} → {})",
                     {std::to_string(pages), format_file_size(*original_size), format_file_size(*new_size)});
  return Reply::success(result);
}

constexpr CommandSpec kCommands[] = {{"repair_pdf", false, repair_pdf}};

}  // namespace

// The span refers to a static array, so it stays valid after the return.
std::span<const CommandSpec> pdf_repair_commands() { return kCommands; }

}  // namespace zarvo
