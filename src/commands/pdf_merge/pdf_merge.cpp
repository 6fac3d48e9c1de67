#include <map>
#include <string>
#include <vector>

#include "commands/shared/page_assembly.h"
#include "commands/shared/page_tools.h"
#include "commands/units.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/json.h"
#include "lib/pdf_io.h"
#include "lib/records.h"
#include "lib/script_run.h"

namespace zarvo {
namespace {

std::string merged_message(size_t files, std::uint32_t pages) {
  return format_message("Đã gộp {} file PDF thành công! ({} trang)", {std::to_string(files), std::to_string(pages)});
}

// Every input loaded whole (a file listed twice once), then the pages of
// each copied into a new document in list order with their form fields (a
// field whose name another input already uses is renamed) and their links
// among the input's own pages; a file listed again gives copies with fields
// and links of their own. A refusal or failure holds the message for the
// user.
pages::Attempt<OutputPagesResult> merge_pdfs_in_process(const std::vector<std::string>& paths,
                                                        const std::string& output) {
  using R = pages::Attempt<OutputPagesResult>;
  std::map<std::string, LoadedPdf> inputs;
  for (const auto& path : paths) {
    if (inputs.count(path)) continue;
    auto loaded = load_pdf(path);
    if (!loaded)
      return pages::load_failure<R>(loaded, format_message("Không thể mở file {}: {}", {path, loaded.error()}));
    inputs.emplace(path, std::move(loaded.value()));
  }
  pages::PageAssembly merged;
  std::map<std::string, pages::CopySource> sources;
  std::uint32_t total = 0;
  for (const auto& path : paths) {
    // Objects are parsed as they are copied: a broken one is a file that
    // cannot be read.
    try {
      auto& from = sources.try_emplace(path, inputs.at(path).get()).first->second;
      const auto count = from.pages().size();
      std::vector<size_t> every_page(count);
      for (size_t n = 0; n < count; ++n) every_page[n] = n;
      merged.append(from, every_page);
      total += static_cast<std::uint32_t>(count);
    } catch (const pages::Refusal& e) {
      return R::refusal(format_message("Không thể mở file {}: {}", {path, e.what()}));
    } catch (const std::exception& e) {
      return R::failure(format_message("Không thể mở file {}: {}", {path, error_text(e)}));
    }
  }
  auto saved = save_pdf(merged.output(), output, [&](QPDFWriter& writer) {
    writer.setMinimumPDFVersion("1.5");
    for (auto& [path, input] : inputs) writer.setMinimumPDFVersion(input.get().getPDFVersion());
  });
  if (!saved) return R::failure(format_message("Không thể lưu file: {}", {saved.error()}));
  return R::success(OutputPagesResult{output, total, merged_message(paths.size(), total)});
}

// The in-process merge first; the script runs only when it fails
// (pages::answer_in_order).
Reply merge_pdfs(const Args& args) {
  const auto paths = args.path_list("filePaths");
  const auto output = args.path("outputPath");
  if (paths.size() < 2) return Reply::failure("Cần ít nhất 2 file PDF để gộp.");
  for (const auto& path : paths)
    if (auto usable = check_input_file(path); !usable) return Reply::failure(usable.error());

  const std::string path_list = to_json_text(Json(paths));
  // Defects the inputs already carry are not held against the merged file.
  std::vector<PdfSource> sources;
  for (const auto& path : paths) sources.push_back({path, ""});
  return pages::answer_in_order<OutputPagesResult>(
      args.settings(), output, merge_pdfs_in_process(paths, output),
      {"pdf_merge/merge.py",
       [&](const std::string& script_output) { return std::vector<std::string>{path_list, script_output}; },
       /*refusal_prefix=*/"", sources},
      [&](std::string_view status) {
        auto total = read_status_number<std::uint32_t>(status);
        return OutputPagesResult{output, total, merged_message(paths.size(), total)};
      },
      [](const std::string& script_error, const std::string& in_process) {
        return format_message("Lỗi gộp PDF. Python: {}. velodex: {}",
                              {first_chars_of_text(script_error, 200), in_process});
      });
}

constexpr CommandSpec kCommands[] = {{"merge_pdfs", false, merge_pdfs}};

}  // namespace

std::span<const CommandSpec> pdf_merge_commands() { return kCommands; }

}  // namespace zarvo
