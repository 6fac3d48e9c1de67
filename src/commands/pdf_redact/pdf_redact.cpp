// redact_pdf: true redaction of one text, or of several in one run, through
// the PyMuPDF script.
#include <algorithm>

#include "commands/shared/stamp_common.h"
#include "commands/units.h"
#include "lib/embedded_scripts.h"
#include "lib/format.h"
#include "lib/fs_util.h"

namespace zarvo {
namespace {

// The script's "OK:<occurrences>:<pages>:<attachments removed>": each piece
// read as a number, a missing or unreadable piece as 0.
struct RedactionCounts {
  std::uint32_t redacted = 0, pages = 0, attachments_removed = 0;
};

RedactionCounts redaction_counts(std::string_view value) {
  std::uint32_t pieces[3] = {0, 0, 0};
  for (auto& piece : pieces) {
    auto colon = value.find(':');
    piece = read_status_number<std::uint32_t>(value.substr(0, colon));
    if (colon == std::string_view::npos) break;
    value.remove_prefix(colon + 1);
  }
  return {pieces[0], pieces[1], pieces[2]};
}

Reply redact_pdf(const Args& args) {
  const auto file_path = args.path("filePath");
  const auto output_path = args.path("outputPath");
  // `searchTexts` redacts several terms in one run, each in list order on
  // what the ones before it left: no file that still holds a later term is
  // ever written beside the output, as a chain of one-term runs would.
  auto listed = args.optional_text_list("searchTexts");
  const auto search_texts = listed ? std::move(*listed) : std::vector<std::string>{args.text("searchText")};

  if (auto usable = check_input_file(file_path); !usable) return Reply::failure(usable.error());
  if (search_texts.empty() || std::ranges::any_of(search_texts, is_blank_text))
    return Reply::failure("Chưa nhập từ khóa cần bôi đen.");

  auto run = run_stamp_script(args.settings().python, std::string(embedded_script("pdf_redact/redact.py")), file_path,
                            output_path, search_texts);
  if (!run) return Reply::failure(format_message("Không thể chạy Python: {}", {run.error()}));
  if (!run->status.success())
    return Reply::failure(format_message("Lỗi redact: {}", {first_chars_of_text(run->error, 300)}));

  const auto counts = redaction_counts(run->status.value);
  std::string message = format_message("Đã bôi đen {} vị trí trên {} trang!",
                                       {std::to_string(counts.redacted), std::to_string(counts.pages)});
  if (counts.attachments_removed > 0)
    message += format_message(" Đã xóa {} tệp đính kèm có chứa từ khóa.", {std::to_string(counts.attachments_removed)});
  Json result = Json::object();
  result["output_path"] = output_path;
  result["total_redacted"] = counts.redacted;
  result["total_pages"] = counts.pages;
  result["attachments_removed"] = counts.attachments_removed;
  result["message"] = message;
  return Reply::success(result);
}

constexpr CommandSpec kCommands[] = {{"redact_pdf", false, redact_pdf}};

}  // namespace

std::span<const CommandSpec> pdf_redact_commands() { return kCommands; }

}  // namespace zarvo
