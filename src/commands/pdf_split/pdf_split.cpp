#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "commands/pdf_organize/page_tools.h"
#include "commands/units.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/json.h"
#include "lib/pdf_io.h"
#include "lib/script_run.h"

namespace zarvo {
namespace {

struct SplitResult {
  std::vector<std::string> output_paths;
  std::string message;

  Json to_json() const {
    Json j = Json::object();
    j["output_paths"] = output_paths;
    j["message"] = message;
    return j;
  }
};

std::string split_message(size_t pages, size_t files) {
  return format_message("Đã tách {} trang thành {} file PDF!", {std::to_string(pages), std::to_string(files)});
}

// The name part of the page files: the input's final component without its
// extension, or "split" when the path has no final component ("/", "..").
std::string file_stem(const std::string& path) {
  std::string name;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + start, end - start);
    // Empty and "." components do not count, as in a normalised path.
    if (!part.empty() && part != ".") name = part;
    start = end + 1;
  }
  if (name.empty() || name == "..") return "split";
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// Creates the folder and its missing parents; an existing folder is fine.
Status make_folder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Status::failure(os_error_text(error.value()));
  auto meta = path_metadata(folder);
  if (!meta) return Status::failure(meta.error());
  if (!S_ISDIR(meta->st_mode)) return Status::failure(os_error_text(ENOTDIR));
  return success();
}

// The script succeeded when it printed its "DONE:" status line, the count on
// it agrees with the page files it listed, and every one of them opens as a
// whole PDF of one page.
std::optional<std::vector<std::string>> script_page_files(const std::string& out) {
  auto done = read_status_line(string_from_utf8_lossy(out), "DONE:", "");
  if (!done.success()) return std::nullopt;
  auto paths = collect_path_records(out);
  if (read_status_number<std::uint64_t>(done.value) != paths.size()) return std::nullopt;
  for (const auto& path : paths)
    if (!check_pdf_output(path, 1)) return std::nullopt;
  return paths;
}

// Makes everything written to the folder's file system durable at once: a
// flush per page file costs milliseconds each on a real disk, seconds for a
// long document. False when the flush could not be done.
bool flush_file_system(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool flushed = ::syncfs(fd) == 0;
  ::close(fd);
  return flushed;
}

// The fallback: the input loaded once, each page copied into a document of
// its own (with only what that page uses) and written to a temporary file;
// once all are written they replace their page files one by one. A failure
// at page k still puts the complete files of pages 1 to k - 1 in place.
Result<SplitResult> split_pdf_in_process(const std::string& input, const std::string& folder,
                                         const std::string& stem) {
  using R = Result<SplitResult>;
  auto source = load_pdf(input);
  if (!source) return R::failure(format_message("Không thể mở file: {}", {source.error()}));
  const auto source_pages = pages::document_pages(source->get());
  const std::string version = source->get().getPDFVersion();
  std::vector<OutputFile> written;
  std::optional<std::string> failure;
  for (size_t n = 1; n <= source_pages.size(); ++n) {
    const std::string number = std::to_string(n);
    std::unique_ptr<QPDF> single;
    try {
      single = pages::document_of_pages({source_pages[n - 1]});
    } catch (const std::exception& e) {
      failure = format_message("Lỗi khi tải file: {}", {error_text(e)});
      break;
    }
    auto file = OutputFile::beside(format_message("{}/{}_page_{}.pdf", {folder, stem, number}));
    if (!file) {
      failure = format_message("Không thể lưu trang {}: {}", {number, file.error()});
      break;
    }
    // Flushed to the disk below, once for all pages.
    auto saved = write_pdf_file(
        *single, file->path(), [&](QPDFWriter& writer) { writer.setMinimumPDFVersion(version); }, false);
    if (!saved) {
      failure = format_message("Không thể lưu trang {}: {}", {number, saved.error()});
      break;
    }
    written.push_back(std::move(file.value()));
  }
  // Without the one flush, each file is flushed on its own.
  const bool flushed = flush_file_system(folder);
  SplitResult result;
  for (size_t i = 0; i < written.size(); ++i) {
    if (auto committed = flushed ? written[i].commit_flushed() : written[i].commit(); !committed)
      return R::failure(format_message("Không thể lưu trang {}: {}", {std::to_string(i + 1), committed.error()}));
    result.output_paths.push_back(written[i].final_path());
  }
  if (failure) return R::failure(*failure);
  result.message = split_message(source_pages.size(), result.output_paths.size());
  return result;
}

Reply split_pdf(const Args& args) {
  const auto input = args.text("filePath");
  const auto folder = args.text("outputDir");
  if (auto usable = check_input_file(input); !usable) return Reply::failure(usable.error());
  if (auto made = make_folder(folder); !made)
    return Reply::failure(format_message("Không thể tạo thư mục: {}", {made.error()}));
  const std::string stem = file_stem(input);

  auto run = [&] {
    // The page files in progress lie in a folder of their own, removed with
    // whatever is left in it, also when the program is ended meanwhile.
    auto staging = TempDir::create_in(folder, ".zarvo-split-");
    return run_python_script(args.settings().python, pages::script_text("pdf_split/split.py"),
                             {input, folder, stem, staging ? staging->path() : folder});
  }();
  if (!run) return Reply::failure(format_message("Không thể chạy Python: {}", {run.error()}));
  if (auto paths = script_page_files(run->out)) {
    const size_t count = paths->size();
    return Reply::success(SplitResult{std::move(*paths), split_message(count, count)}.to_json());
  }
  auto fallback = split_pdf_in_process(input, folder, stem);
  if (fallback) return Reply::success(fallback->to_json());
  return Reply::failure(format_message("Lỗi tách PDF. Python: {}. velodex: {}",
                                       {first_chars_of_text(script_errors(run->err), 200), fallback.error()}));
}

constexpr CommandSpec kCommands[] = {{"split_pdf", false, split_pdf}};

}  // namespace

std::span<const CommandSpec> pdf_split_commands() { return kCommands; }

}  // namespace zarvo
