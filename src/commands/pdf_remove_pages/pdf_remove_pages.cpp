#include <algorithm>
#include <set>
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

struct RemovePagesResult {
  std::string output_path;
  std::uint32_t pages_removed = 0;
  std::uint32_t pages_remaining = 0;
  std::string message;

  Json to_json() const {
    Json j = Json::object();
    j["output_path"] = output_path;
    j["pages_removed"] = pages_removed;
    j["pages_remaining"] = pages_remaining;
    j["message"] = message;
    return j;
  }
};

RemovePagesResult removed(const std::string& output, std::uint32_t count, std::uint32_t remaining) {
  return {output, count, remaining,
          format_message("Đã xóa {} trang! File mới còn {} trang.", {std::to_string(count), std::to_string(remaining)})};
}

// A page listed twice is removed once and counted once, on both paths.
std::vector<std::uint32_t> without_repeats(const std::vector<std::uint32_t>& pages) {
  std::vector<std::uint32_t> unique;
  std::set<std::uint32_t> seen;
  for (auto page : pages)
    if (seen.insert(page).second) unique.push_back(page);
  return unique;
}

// Takes pages out of the page tree and replaces each page object by null:
// a link, an outline entry or a form widget that still points at one then
// points at nothing, and none of the page's content is written.
void remove_for_good(QPDF& pdf, const std::vector<QPDFObjectHandle>& doomed) {
  for (const auto& page : doomed) {
    const QPDFObjGen id = page.getObjGen();
    pdf.removePage(page);
    pdf.replaceObject(id, QPDFObjectHandle::newNull());
  }
}

Result<RemovePagesResult> remove_pages_in_process(const std::string& input, const std::vector<std::uint32_t>& doomed,
                                                  const std::string& output) {
  using R = Result<RemovePagesResult>;
  auto loaded = load_pdf(input);
  if (!loaded) return R::failure(format_message("Không thể mở file: {}", {loaded.error()}));
  QPDF& pdf = loaded->get();
  const auto all_pages = pages::document_pages(pdf);
  const auto total = static_cast<std::uint32_t>(all_pages.size());
  for (auto number : doomed)
    if (number == 0 || number > total)
      return R::failure(format_message("Trang {} không hợp lệ.", {std::to_string(number)}));
  if (doomed.size() >= total) return R::failure("Không thể xóa tất cả các trang.");
  try {
    std::vector<QPDFObjectHandle> removed;
    for (auto number : doomed) removed.push_back(all_pages[number - 1]);
    remove_for_good(pdf, removed);
  } catch (const std::exception& e) {
    return R::failure(format_message("Không thể mở file: {}", {error_text(e)}));
  }
  // Like the script, the copy is written without the input's encryption.
  auto saved = save_pdf(pdf, output, [](QPDFWriter& writer) { writer.setPreserveEncryption(false); });
  if (!saved) return R::failure(format_message("Không thể lưu file: {}", {saved.error()}));
  const auto count = static_cast<std::uint32_t>(doomed.size());
  return removed(output, count, total - count);
}

Reply remove_pages(const Args& args) {
  const auto input = args.path("filePath");
  const auto doomed = without_repeats(args.u32_list("pagesToRemove"));
  const auto output = args.path("outputPath");
  if (auto usable = check_input_file(input); !usable) return Reply::failure(usable.error());
  if (doomed.empty()) return Reply::failure("Chưa chọn trang nào để xóa.");

  const std::string page_list = pages::page_list_json(doomed);
  auto script = pages::run_pdf_script(args.settings(), "pdf_remove_pages/remove_pages.py", output,
                                      [&](const std::string& script_output) {
                                        return std::vector<std::string>{input, script_output, page_list};
                                      });
  using Kind = pages::ScriptReport::Kind;
  switch (script.kind) {
    case Kind::not_started:
      return Reply::failure(format_message("Không thể chạy Python: {}", {script.text}));
    case Kind::success: {
      auto fields = pages::status_fields(script.text);
      auto count = read_status_number<std::uint32_t>(fields[0]);
      auto remaining = fields.size() > 1 ? read_status_number<std::uint32_t>(fields[1]) : 0;
      return Reply::success(removed(output, count, remaining).to_json());
    }
    case Kind::refusal:
      return Reply::failure(script.text);
    case Kind::failure:
      break;
  }
  auto fallback = remove_pages_in_process(input, doomed, output);
  if (fallback) return Reply::success(fallback->to_json());
  return Reply::failure(
      format_message("Lỗi. Python: {}. velodex: {}", {first_chars_of_text(script.text, 200), fallback.error()}));
}

constexpr CommandSpec kCommands[] = {{"remove_pages", false, remove_pages}};

}  // namespace

std::span<const CommandSpec> pdf_remove_pages_commands() { return kCommands; }

}  // namespace zarvo
