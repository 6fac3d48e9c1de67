/*
 * Removes chosen pages from a PDF, with qpdf's library in this process and with a Python script as
 * the second way. Repeats are taken out of the requested list once, before either way sees it, so
 * both work from the same page numbers. Each way ends in the same result builder, which keeps the
 * counts and the wording alike whichever one did the work.
 */
#include <algorithm>
#include <set>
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

// The counts go into the fields and the message from the same two arguments, so the text cannot
// disagree with the numbers.
RemovePagesResult removed(const std::string& output, std::uint32_t count, std::uint32_t remaining) {
  return {output, count, remaining,
          format_message("Đã xóa {} trang! File mới còn {} trang.", {std::to_string(count), std::to_string(remaining)})};
}

// A page listed twice is removed once and counted once, on both paths.
std::vector<std::uint32_t> without_repeats(const std::vector<std::uint32_t>& pages) {
  // The set only answers whether a page was seen; the vector keeps the order of first mention. The
  // list 3, 1, 3 becomes 3, 1.
  std::vector<std::uint32_t> unique;
  std::set<std::uint32_t> seen;
  for (auto page : pages)
    if (seen.insert(page).second) unique.push_back(page);
  return unique;
}

// The document itself without the listed pages: the pages kept are the same
// objects, so bookmarks, links and form fields that lead to them keep
// working; those that led to a removed page go with it. The script does the
// same when this fails.
pages::Attempt<RemovePagesResult> remove_pages_in_process(const std::string& input,
                                                          const std::vector<std::uint32_t>& doomed,
                                                          const std::string& output) {
  using A = pages::Attempt<RemovePagesResult>;
  auto loaded = load_pdf(input);
  if (!loaded) return pages::load_failure<A>(loaded, format_message("Không thể mở file: {}", {loaded.error()}));
  QPDF& pdf = loaded->get();
  // Counted before anything is rearranged, since the checks and the final count both need the
  // original number of pages.
  const auto total = static_cast<std::uint32_t>(pages::document_pages(pdf).size());
  // Page numbers start at 1, so 0 is refused like a number past the end. In a document without
  // pages, any number is refused here.
  for (auto number : doomed)
    if (number == 0 || number > total)
      return A::refusal(format_message("Trang {} không hợp lệ. File có {} trang.",
                                       {std::to_string(number), std::to_string(total)}));
  // This comparison of sizes is enough only because the numbers are already distinct and within 1
  // to `total`: with three pages, a list of three must name them all.
  if (doomed.size() >= total) return A::refusal("Không thể xóa tất cả các trang.");
  const std::set<std::uint32_t> gone(doomed.begin(), doomed.end());
  std::vector<size_t> kept;
  // `kept` holds positions from 0 while the request counts from 1. With five pages and 2 and 4
  // removed, it becomes 0, 2, 4.
  for (std::uint32_t number = 1; number <= total; ++number)
    if (!gone.count(number)) kept.push_back(number - 1);
  try {
    pages::rearrange_pages(pdf, kept);
  } catch (const pages::Refusal& e) {
    // A Refusal stays a refusal in the answer, while the handler below reports other exceptions as
    // a failure.
    return A::refusal(format_message("Không thể mở file: {}", {e.what()}));
  } catch (const std::exception& e) {
    return A::failure(format_message("Không thể mở file: {}", {error_text(e)}));
  }
  // Like the script, the copy is written without the input's encryption.
  auto saved = save_pdf(pdf, output, [](QPDFWriter& writer) { writer.setPreserveEncryption(false); });
  if (!saved) return A::failure(format_message("Không thể lưu file: {}", {saved.error()}));
  const auto count = static_cast<std::uint32_t>(doomed.size());
  // The subtraction cannot wrap, since the check above left `count` below `total`: five pages less
  // two gives 3.
  return A::success(removed(output, count, total - count));
}

Reply remove_pages(const Args& args) {
  const auto input = args.path("filePath");
  const auto doomed = without_repeats(args.u32_list("pagesToRemove"));
  const auto output = args.path("outputPath");
  if (auto usable = check_input_file(input); !usable) return Reply::failure(usable.error());
  if (doomed.empty()) return Reply::failure("Chưa chọn trang nào để xóa.");

  const std::string page_list = pages::page_list_json(doomed);
  // The in-process attempt is an argument, so it has finished before answer_in_order starts. The
  // lambdas capture local variables by reference and must not be kept beyond this call.
  return pages::answer_in_order<RemovePagesResult>(
      args.settings(), output, remove_pages_in_process(input, doomed, output),
      {"pdf_remove_pages/remove_pages.py",
       [&](const std::string& script_output) { return std::vector<std::string>{input, script_output, page_list}; },
       "ERR:",
       {{input, ""}}},
      [&](std::string_view status) {
        auto fields = pages::status_fields(status);
        auto count = read_status_number<std::uint32_t>(fields[0]);
        // The script reports the removed count first and the remaining count second; without a
        // second field the remainder is given as 0.
        auto remaining = fields.size() > 1 ? read_status_number<std::uint32_t>(fields[1]) : 0;
        return removed(output, count, remaining);
      },
      [](const std::string& script_error, const std::string& in_process) {
        return format_message("Lỗi. Python: {}. velodex: {}", {first_chars_of_text(script_error, 200), in_process});
      });
}

constexpr CommandSpec kCommands[] = {{"remove_pages", false, remove_pages}};

}  // namespace

std::span<const CommandSpec> pdf_remove_pages_commands() { return kCommands; }

}  // namespace zarvo
