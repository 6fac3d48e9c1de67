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

// The script's "OK:<occurrences>:<pages>": each piece read as a number, a
// missing or unreadable piece as 0.
std::pair<std::uint32_t, std::uint32_t> redaction_counts(std::string_view value) {
  auto colon = value.find(':');
  std::string_view first = value.substr(0, colon);
  std::string_view second;
  if (colon != std::string_view::npos) {
    second = value.substr(colon + 1);
    second = second.substr(0, second.find(':'));
  }
  return {read_status_number<std::uint32_t>(first), read_status_number<std::uint32_t>(second)};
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

  auto [redacted, pages] = redaction_counts(run->status.value);
  Json result = Json::object();
  result["output_path"] = output_path;
  result["total_redacted"] = redacted;
  result["total_pages"] = pages;
  result["message"] =
      format_message("Đã bôi đen {} vị trí trên {} trang!", {std::to_string(redacted), std::to_string(pages)});
  return Reply::success(result);
}

constexpr CommandSpec kCommands[] = {{"redact_pdf", false, redact_pdf}};

}  // namespace

std::span<const CommandSpec> pdf_redact_commands() { return kCommands; }

}  // namespace zarvo
