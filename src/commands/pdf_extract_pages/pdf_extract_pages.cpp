/*
 * Answers the extract_pages command by copying chosen pages of one PDF into a new document.
 * extract_pages checks the request, then hands pages::answer_in_order two ways of doing the work:
 * the result of the in-process attempt, and a Python script with callbacks that read its status
 * and word its errors. Both ways build their result through the same helper, so success reads
 * alike whichever one wrote the file. Page numbers are 1-based in the request and the messages,
 * 0-based once they reach PageAssembly.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "commands/shared/page_assembly.h"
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

// The listed pages in ascending order (a page listed twice appears twice),
// each with its form fields and its links to the other pages written;
// bookmarks are not carried. The script does the same when this fails.
pages::Attempt<ExtractPagesResult> extract_pages_in_process(const std::string& input,
                                                            const std::vector<std::uint32_t>& wanted,
                                                            const std::string& output) {
  using A = pages::Attempt<ExtractPagesResult>;
  auto source = load_pdf(input);
  if (!source) return pages::load_failure<A>(source, format_message("Không thể mở file: {}", {source.error()}));
  const auto total = pages::document_pages(source->get()).size();
  // Must come before the subtraction below, where 0 would wrap to a huge index. A page tree that
  // cannot be read gives a total of 0, so the first number listed is then refused.
  for (auto number : wanted)
    if (number == 0 || number > total)
      return A::refusal(format_message("Trang {} không hợp lệ. File có {} trang.",
                                       {std::to_string(number), std::to_string(total)}));
  // Zero-based and sorted, duplicates kept: {5, 2, 2} becomes {1, 1, 4}, and the count reported is
  // 3.
  std::vector<size_t> order;
  for (auto number : wanted) order.push_back(number - 1);
  std::sort(order.begin(), order.end());
  pages::PageAssembly extracted_pages;
  try {
    pages::CopySource from(source->get());
    extracted_pages.append(from, order);
  } catch (const pages::Refusal& e) {
    return A::refusal(format_message("Không thể mở file: {}", {e.what()}));
  } catch (const std::exception& e) {
    return A::failure(format_message("Lỗi: {}", {error_text(e)}));
  }
  // Copied pages may rely on features of the source's PDF version, so the new file must not
  // declare a lower one.
  const std::string version = source->get().getPDFVersion();
  auto saved = save_pdf(extracted_pages.output(), output,
                        [&](QPDFWriter& writer) { writer.setMinimumPDFVersion(version); });
  if (!saved) return A::failure(format_message("Không thể lưu file: {}", {saved.error()}));
  return A::success(extracted(output, static_cast<std::uint32_t>(order.size())));
}

Reply extract_pages(const Args& args) {
  const auto input = args.path("filePath");
  const auto wanted = args.u32_list("pagesToExtract");
  const auto output = args.path("outputPath");
  if (auto usable = check_input_file(input); !usable) return Reply::failure(usable.error());
  if (wanted.empty()) return Reply::failure("Chưa chọn trang nào để trích xuất.");

  const std::string page_list = pages::page_list_json(wanted);
  // The in-process attempt is an argument, so it has already run when answer_in_order starts. The
  // argument callback holds page_list by reference; the string has to outlive the call.
  return pages::answer_in_order<ExtractPagesResult>(
      args.settings(), output, extract_pages_in_process(input, wanted, output),
      {"pdf_extract_pages/extract_pages.py",
       [&](const std::string& script_output) { return std::vector<std::string>{input, script_output, page_list}; },
       "ERR:",
       {{input, ""}}},
      [&](std::string_view status) { return extracted(output, read_status_number<std::uint32_t>(status)); },
      [](const std::string& script_error, const std::string& in_process) {
        return format_message("Lỗi. Python: {}. velodex: {}", {first_chars_of_text(script_error, 200), in_process});
      });
}

constexpr CommandSpec kCommands[] = {{"extract_pages", false, extract_pages}};

}  // namespace

std::span<const CommandSpec> pdf_extract_pages_commands() { return kCommands; }

}  // namespace zarvo
