// apply_pdf_edits: draws the page editor's annotations into a copy of a PDF
// with the embedded script; there is no in-process fallback.
#include "commands/units.h"
#include "lib/embedded_scripts.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/pdf_script.h"
#include "lib/records.h"
#include "lib/script_run.h"

namespace zarvo {
namespace {

Reply apply_pdf_edits(const Args& args) {
  const std::string file_path = args.path("filePath");
  const std::string output_path = args.path("outputPath");
  std::string annotations_json = args.text("annotationsJson");

  if (auto usable = check_input_file(file_path); !usable) return Reply::failure(usable.error());

  // The list goes on standard input: freehand strokes keep every pointer
  // position and easily outgrow what the system allows for one argument.
  auto report = run_pdf_script(
      args.settings().python, embedded_script("pdf_edit/apply_edits.py"), output_path,
      [&](const std::string& temp) { return std::vector<std::string>{file_path, temp}; }, "",
      std::move(annotations_json), {{file_path, ""}});
  using Kind = PdfScriptReport::Kind;
  if (report.kind == Kind::not_started)
    return Reply::failure(format_message("Không thể chạy Python: {}", {report.text}));
  if (report.kind != Kind::success)
    return Reply::failure(format_message("Lỗi edit PDF: {}", {first_chars_of_text(report.text, 300)}));

  const auto total = read_status_number<std::uint32_t>(report.text);
  return Reply::success(
      OutputPagesResult{output_path, total, format_message("Đã lưu PDF ({} trang)!", {std::to_string(total)})}
          .to_json());
}

constexpr CommandSpec kCommands[] = {{"apply_pdf_edits", false, apply_pdf_edits}};

}  // namespace

std::span<const CommandSpec> pdf_edit_commands() { return kCommands; }

}  // namespace zarvo
