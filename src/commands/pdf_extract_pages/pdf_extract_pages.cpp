#include <algorithm>
#include <string>
#include <vector>

#include "commands/shared/page_tools.h"
#include "commands/units.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/json.h"
#include "lib/pdf_io.h"
#include "lib/script_run.h"

namespace zarvo {
namespace {

struct ExtractPagesResult {
  std::string output_path;
  std::uint32_t pages_extracted = 0;
  std::string message;

  Json to_json() const {
    Json j = Json::object();
    j["output_path"] = output_path;
    j["pages_extracted"] = pages_extracted;
    j["message"] = message;
    return j;
  }
};

ExtractPagesResult extracted(const std::string& output, std::uint32_t count) {
  return {output, count, format_message("Đã trích xuất {} trang thành công!", {std::to_string(count)})};
}

// The fallback writes what the script writes: the listed pages in ascending
// order, a page listed twice appearing twice, so either way the reply counts
// the pages that are really in the file.
Result<ExtractPagesResult> extract_pages_in_process(const std::string& input, const std::vector<std::uint32_t>& wanted,
                                                    const std::string& output) {
  using R = Result<ExtractPagesResult>;
  auto source = load_pdf(input);
  if (!source) return R::failure(format_message("Không thể mở file: {}", {source.error()}));
  const auto source_pages = pages::document_pages(source->get());
  for (auto number : wanted)
    if (number == 0 || number > source_pages.size())
      return R::failure(format_message("Trang {} không hợp lệ.", {std::to_string(number)}));
  std::vector<std::uint32_t> order = wanted;
  std::sort(order.begin(), order.end());
  std::vector<QPDFObjectHandle> chosen;
  for (auto number : order) chosen.push_back(source_pages[number - 1]);
  std::unique_ptr<QPDF> result;
  try {
    result = pages::document_of_pages(chosen);
  } catch (const std::exception& e) {
    return R::failure(format_message("Lỗi: {}", {error_text(e)}));
  }
  const std::string version = source->get().getPDFVersion();
  auto saved = save_pdf(*result, output, [&](QPDFWriter& writer) { writer.setMinimumPDFVersion(version); });
  if (!saved) return R::failure(format_message("Không thể lưu file: {}", {saved.error()}));
  return extracted(output, static_cast<std::uint32_t>(chosen.size()));
}

Reply extract_pages(const Args& args) {
  const auto input = args.path("filePath");
  const auto wanted = args.u32_list("pagesToExtract");
  const auto output = args.path("outputPath");
  if (auto usable = check_input_file(input); !usable) return Reply::failure(usable.error());
  if (wanted.empty()) return Reply::failure("Chưa chọn trang nào để trích xuất.");

  const std::string page_list = pages::page_list_json(wanted);
  auto script = pages::run_pdf_script(args.settings(), "pdf_extract_pages/extract_pages.py", output,
                                      [&](const std::string& script_output) {
                                        return std::vector<std::string>{input, script_output, page_list};
                                      });
  using Kind = pages::ScriptReport::Kind;
  switch (script.kind) {
    case Kind::not_started:
      return Reply::failure(format_message("Không thể chạy Python: {}", {script.text}));
    case Kind::success:
      return Reply::success(extracted(output, read_status_number<std::uint32_t>(script.text)).to_json());
    case Kind::refusal:
      return Reply::failure(script.text);
    case Kind::failure:
      break;
  }
  auto fallback = extract_pages_in_process(input, wanted, output);
  if (fallback) return Reply::success(fallback->to_json());
  return Reply::failure(
      format_message("Lỗi. Python: {}. velodex: {}", {first_chars_of_text(script.text, 200), fallback.error()}));
}

constexpr CommandSpec kCommands[] = {{"extract_pages", false, extract_pages}};

}  // namespace

std::span<const CommandSpec> pdf_extract_pages_commands() { return kCommands; }

}  // namespace zarvo
