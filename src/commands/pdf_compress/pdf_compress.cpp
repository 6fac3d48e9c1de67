// compress_pdf: rewrites a PDF smaller, in-process.
#include "commands/shared/pdf_rewrite.h"
#include "commands/units.h"
#include "lib/format.h"
#include "lib/pdf_io.h"

namespace zarvo {
namespace {

Reply compress_pdf(const Args& args) {
  const std::string file_path = args.path("filePath");
  const std::string output_path = args.path("outputPath");

  auto original_size = input_file_size(file_path);
  if (!original_size) return Reply::failure(original_size.error());
  auto pdf = load_pdf(file_path);
  if (!pdf) return Reply::failure(format_message("Không thể mở file: {}", {pdf.error()}));

  // Compress first, then let the writer drop what nothing references and
  // number the rest afresh. A file that cannot be made smaller is written
  // as it was: a "compressed" copy larger than the original helps nobody.
  compress_unfiltered_streams(pdf->get());
  drop_empty_content_streams(pdf->get());
  if (auto saved = write_rewritten_pdf(pdf->get(), output_path, &pdf->bytes()); !saved)
    return Reply::failure(format_message("Không thể lưu file: {}", {saved.error()}));

  auto new_size = output_file_size(output_path);
  if (!new_size) return Reply::failure(new_size.error());
  const double percent = saved_percent(*original_size, *new_size);

  Json result = Json::object();
  result["output_path"] = output_path;
  result["original_size"] = *original_size;
  result["compressed_size"] = *new_size;
  result["saved_percent"] = percent;
  result["message"] =
      format_message("Đã nén PDF! {} → {} (giảm {}%)",
                     {format_file_size(*original_size), format_file_size(*new_size), one_decimal(percent)});
  return Reply::success(result);
}

constexpr CommandSpec kCommands[] = {{"compress_pdf", false, compress_pdf}};

}  // namespace

std::span<const CommandSpec> pdf_compress_commands() { return kCommands; }

}  // namespace zarvo
