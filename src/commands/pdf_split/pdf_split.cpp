#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <cerrno>
#include <optional>
#include <system_error>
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

// Pages first to last (counted from 1) that go into one file.
struct PageRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;

  size_t pages() const { return size_t{last} - first + 1; }
};

// "3" for a single page, "3-5" for a longer range.
std::string range_text(const PageRange& range) {
  if (range.first == range.last) return std::to_string(range.first);
  return std::to_string(range.first) + "-" + std::to_string(range.last);
}

// A single page keeps the name of a per-page split; a longer range shows
// its pages: STEM_page_3.pdf, STEM_pages_3-5.pdf.
std::string range_file_name(const std::string& stem, const PageRange& range) {
  return stem + (range.first == range.last ? "_page_" : "_pages_") + range_text(range) + ".pdf";
}

// The `ranges` argument: a list of [first, last] pairs.
std::vector<PageRange> read_page_ranges(const Json& value) {
  if (!value.is_array()) read_value::invalid_type(value, "a sequence");
  std::vector<PageRange> ranges;
  for (const Json& item : value) {
    if (!item.is_array()) read_value::invalid_type(item, "a page range [first, last]");
    if (item.size() != 2)
      throw ValueError("invalid length " + std::to_string(item.size()) + ", expected a page range [first, last]");
    ranges.push_back({read_value::u32(item[0]), read_value::u32(item[1])});
  }
  return ranges;
}

// What can be checked without the document: at least one range, each from a
// page to a later or the same page, each after the one before it.
Status check_range_order(const std::vector<PageRange>& ranges) {
  if (ranges.empty()) return Status::failure("Chưa chọn khoảng trang nào để tách.");
  for (size_t i = 0; i < ranges.size(); ++i) {
    const auto& range = ranges[i];
    if (range.first < 1 || range.first > range.last)
      return Status::failure(format_message("Khoảng trang {} không hợp lệ.", {range_text(range)}));
    if (i > 0 && range.first <= ranges[i - 1].last)
      return Status::failure(format_message("Các khoảng trang phải tăng dần và không chồng lên nhau: {} và {}.",
                                            {range_text(ranges[i - 1]), range_text(range)}));
  }
  return success();
}

// The ranges checked against the document's page count (the split script
// refuses with the same text).
Status check_range_bounds(const std::vector<PageRange>& ranges, size_t total) {
  for (const auto& range : ranges)
    if (range.last > total)
      return Status::failure(format_message("Khoảng trang {} không hợp lệ. File có {} trang.",
                                            {range_text(range), std::to_string(total)}));
  return success();
}

// One range per page: the split without ranges.
std::vector<PageRange> every_page(size_t total) {
  std::vector<PageRange> ranges;
  for (std::uint32_t n = 1; n <= total; ++n) ranges.push_back({n, n});
  return ranges;
}

size_t pages_in(const std::vector<PageRange>& ranges) {
  size_t pages = 0;
  for (const auto& range : ranges) pages += range.pages();
  return pages;
}

std::string ranges_json(const std::vector<PageRange>& ranges) {
  Json list = Json::array();
  for (const auto& range : ranges) list.push_back(Json::array({range.first, range.last}));
  return to_json_text(list);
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

// The name of a page file in the output folder, from the path a script printed.
std::string file_name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The script succeeded when it printed its "DONE:" status line, the count on
// it agrees with the files it listed, and every one of them lies complete in
// `staging`: a whole PDF with the pages of its range (one without ranges).
std::optional<std::vector<std::string>> script_page_files(const std::string& out, const PrivateDir& staging,
                                                          const std::optional<std::vector<PageRange>>& ranges) {
  auto done = read_status_line(string_from_utf8_lossy(out), "DONE:", "");
  if (!done.success()) return std::nullopt;
  auto paths = collect_path_records(out);
  if (read_status_number<std::uint64_t>(done.value) != paths.size()) return std::nullopt;
  if (ranges && ranges->size() != paths.size()) return std::nullopt;
  for (size_t i = 0; i < paths.size(); ++i)
    if (!check_pdf_output(staging.path(file_name_of(paths[i])), ranges ? (*ranges)[i].pages() : 1))
      return std::nullopt;
  return paths;
}

// Moves every page file from `staging` into the output folder at once (see
// PrivateDir::move_out); the error names the page whose file could not be
// put in place.
Status put_in_place(PrivateDir& staging, const std::vector<std::string>& paths,
                    const std::vector<PageRange>& ranges) {
  std::vector<std::string> names;
  for (const auto& path : paths) names.push_back(file_name_of(path));
  size_t failed = 0;
  if (auto moved = staging.move_out(names, true, &failed); !moved)
    return Status::failure(format_message("Không thể lưu trang {}: {}",
                                          {failed < ranges.size() ? range_text(ranges[failed]) : names[failed],
                                           moved.error()}));
  return success();
}

// The in-process split's answer; `refused` marks ranges that do not fit the
// document and documents refused on purpose (pages::Refusal), whose text
// goes to the user as it is.
struct InProcessSplit {
  Result<SplitResult> result;
  bool refused = false;
};

// The input loaded once, each range copied into a document of its own (with
// only what its pages use, their form fields and their links among
// themselves) and written into a private folder; only once all are written
// do they replace their files, all together.
InProcessSplit split_pdf_in_process(const std::string& input, const std::string& folder, const std::string& stem,
                                    const std::optional<std::vector<PageRange>>& chosen) {
  using R = Result<SplitResult>;
  auto source = load_pdf(input);
  if (!source) return {R::failure(format_message("Không thể mở file: {}", {source.error()})), source.refused()};
  const auto source_pages = pages::document_pages(source->get());
  if (chosen)
    if (auto fits = check_range_bounds(*chosen, source_pages.size()); !fits) return {R::failure(fits.error()), true};
  const auto ranges = chosen ? *chosen : every_page(source_pages.size());
  const std::string version = source->get().getPDFVersion();
  std::optional<pages::CopySource> from;
  auto refused = [](const pages::Refusal& e) {
    return InProcessSplit{Result<SplitResult>::failure(format_message("Không thể mở file: {}", {e.what()})), true};
  };
  try {
    from.emplace(source->get());
  } catch (const pages::Refusal& e) {
    return refused(e);
  } catch (const std::exception& e) {
    return {R::failure(format_message("Lỗi khi tải file: {}", {error_text(e)}))};
  }
  auto staging = PrivateDir::create_in(folder);
  if (!staging) return {R::failure(format_message("Không thể tạo thư mục: {}", {staging.error()}))};
  std::vector<std::string> paths;
  for (const auto& range : ranges) {
    auto cannot_save = [&](const std::string& error) {
      return InProcessSplit{R::failure(format_message("Không thể lưu trang {}: {}", {range_text(range), error}))};
    };
    pages::PageAssembly part;
    try {
      std::vector<size_t> order;
      for (auto n = range.first; n <= range.last; ++n) order.push_back(n - 1);
      part.append(*from, order);
    } catch (const pages::Refusal& e) {
      return refused(e);
    } catch (const std::exception& e) {
      return {R::failure(format_message("Lỗi khi tải file: {}", {error_text(e)}))};
    }
    const std::string name = range_file_name(stem, range);
    auto file = staging->create_file(name);
    if (!file) return cannot_save(file.error());
    // Flushed to the disk when the files move into place, all at once.
    auto saved = write_pdf_to(
        part.output(), *file, [&](QPDFWriter& writer) { writer.setMinimumPDFVersion(version); }, false);
    auto closed = close_checked(*file);
    if (!saved) return cannot_save(saved.error());
    if (!closed) return cannot_save(closed.error());
    paths.push_back(folder + "/" + name);
  }
  if (auto placed = put_in_place(*staging, paths, ranges); !placed) return {R::failure(placed.error())};
  return {SplitResult{std::move(paths), split_message(chosen ? pages_in(ranges) : source_pages.size(), ranges.size())}};
}

Reply split_pdf(const Args& args) {
  const auto input = args.path("filePath");
  const auto folder = args.path("outputDir");
  // Absent: one file per page. Given: one file per range, in range order.
  const auto ranges = args.read_optional("ranges", read_page_ranges);
  if (auto usable = check_input_file(input); !usable) return Reply::failure(usable.error());
  if (ranges)
    if (auto ordered = check_range_order(*ranges); !ordered) return Reply::failure(ordered.error());
  if (auto made = make_folder(folder); !made)
    return Reply::failure(format_message("Không thể tạo thư mục: {}", {made.error()}));
  const std::string stem = file_stem(input);

  auto in_process = split_pdf_in_process(input, folder, stem, ranges);
  if (in_process.result) return Reply::success(in_process.result->to_json());
  if (in_process.refused) return Reply::failure(in_process.result.error());
  // The script writes every page file into a private folder inside the
  // output folder; they replace the user's files only once all are whole.
  auto staging = PrivateDir::create_in(folder);
  if (!staging) return Reply::failure(format_message("Không thể tạo thư mục: {}", {staging.error()}));
  std::vector<std::string> script_args{input, folder, stem, staging->path("")};
  if (ranges) script_args.push_back(ranges_json(*ranges));
  auto run = run_python_script(args.settings().python, pages::script_text("pdf_split/split.py"), script_args);
  if (!run) return Reply::failure(format_message("Không thể chạy Python: {}", {run.error()}));
  const std::string out = string_from_utf8_lossy(run->out);
  if (auto refusal = read_status_line(out, "DONE:", "ERR:"); refusal.refusal()) return Reply::failure(refusal.value);
  if (auto paths = script_page_files(run->out, *staging, ranges)) {
    const size_t count = paths->size();
    if (auto placed = put_in_place(*staging, *paths, ranges ? *ranges : every_page(count)); !placed)
      return Reply::failure(placed.error());
    const size_t pages = ranges ? pages_in(*ranges) : count;
    return Reply::success(SplitResult{std::move(*paths), split_message(pages, count)}.to_json());
  }
  return Reply::failure(format_message("Lỗi tách PDF. Python: {}. velodex: {}",
                                       {first_chars_of_text(script_errors(run->err), 200), in_process.result.error()}));
}

constexpr CommandSpec kCommands[] = {{"split_pdf", false, split_pdf}};

}  // namespace

std::span<const CommandSpec> pdf_split_commands() { return kCommands; }

}  // namespace zarvo
